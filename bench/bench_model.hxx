#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "vexo/vexo.hxx"

namespace vexo_bench {

// The benchmarks' model: bodies of four faces, each face holding three edges, a named position
// attribute and a PMI attribute. Every entity, attributes included, counts towards its size.
constexpr long entities_per_body = 25;

// A model of `entities` entities (rounded up to whole bodies), its building left out of the
// history. Answers the bodies.
ENTITY_LIST build_model(long entities);

// Every entity of the bodies, each body followed by its faces, their attributes and edges.
std::vector<ENTITY*> model_entities(const ENTITY_LIST& bodies);

// Loses the entities of the list (the bodies, say) and drops the history, which releases every
// entity they held.
void delete_model(const ENTITY_LIST& bodies);

// Aborts with a message when an api call failed: a benchmark of a failing call measures nothing.
void expect_ok(const outcome& result, const char* what);

// Items per second, and the inverse as seconds per entity.
void report_per_entity(benchmark::State& state, long entities);

// A temporary file to save into; aborts when there is none.
FILE* open_scratch_file();

// Times saves of the model, each into a file of its own, in the form text_mode names (TRUE the
// text form, FALSE the binary form), and reports the time per entity of its `entities`. Then
// deletes the model.
void time_save(benchmark::State& state, logical text_mode, const ENTITY_LIST& model, long entities);

// Saves the model and deletes it, then times restores of the file, deleting each restored
// model untimed, and reports the time per entity of its `entities`.
void time_restore(benchmark::State& state, logical text_mode, const ENTITY_LIST& model,
                  long entities);

}  // namespace vexo_bench
