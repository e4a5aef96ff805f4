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

// Loses the entities of the list (the bodies, say) that are not lost yet and drops the history,
// which releases every entity they held.
void delete_model(const ENTITY_LIST& model);

// Undoes what was done since the last pruning of the history (a restore or a copy, say), then
// prunes: what it made is released.
void undo_and_prune();

// Aborts with a message when an api call failed: a benchmark of a failing call measures nothing.
void expect_ok(const outcome& result, const char* what);

// Items per second, and the inverse as seconds per item in the counter named `counter`.
void report_per_item(benchmark::State& state, long items, const char* counter);
// The same, per entity.
void report_per_entity(benchmark::State& state, long entities);

// With --benchmark_repetitions, the fastest repetition is the figure least disturbed by
// whatever else the machine runs.
double fastest(const std::vector<double>& runs);

// A temporary file to save into; aborts when there is none.
FILE* open_scratch_file();

// Times saves of the model, each into a file of its own, in the form text_mode names (TRUE the
// text form, FALSE the binary form), and reports the time per item of its `items` (entities,
// say) in the counter named `counter`.
void time_saves(benchmark::State& state, logical text_mode, const ENTITY_LIST& model, long items,
                const char* counter);
// The same, then deletes the model.
void time_save(benchmark::State& state, logical text_mode, const ENTITY_LIST& model, long items,
               const char* counter = "per_entity");

// Times copies of the model, undoing each copy untimed.
void time_copies(benchmark::State& state, ENTITY_LIST& model);

// Every entity of the list given the transform.
void transform_all(const ENTITY_LIST& model, const KEPtransf& t);
// Times transform_all, pruning the history untimed after each (which releases the roll-back
// copies the transform recorded).
void time_transforms(benchmark::State& state, const ENTITY_LIST& model, const KEPtransf& t);

// Times the undo and redo of the last state noted.
void time_roll_back(benchmark::State& state);

// A temporary file holding a save of the model, at its start.
FILE* saved_to_scratch(logical text_mode, const ENTITY_LIST& model);
// Times restores of the file (closing it after), undoing each restore untimed, and reports the
// time per item as time_saves does. The tracked bytes a restored model holds, per item, go in
// the counter "live_bytes_" followed by `counter`.
void time_restores(benchmark::State& state, logical text_mode, FILE* file, long items,
                   const char* counter);
// Saves the model and deletes it, then times restores of the file as time_restores does.
void time_restore(benchmark::State& state, logical text_mode, const ENTITY_LIST& model, long items,
                  const char* counter = "per_entity");

}  // namespace vexo_bench
