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

// Loses the bodies and drops the history, which releases every entity they held.
void delete_model(const ENTITY_LIST& bodies);

// Aborts with a message when an api call failed: a benchmark of a failing call measures nothing.
void expect_ok(const outcome& result, const char* what);

// Items per second, and the inverse as seconds per entity.
void report_per_entity(benchmark::State& state, long entities);

// A temporary file to save into; aborts when there is none.
FILE* open_scratch_file();

}  // namespace vexo_bench
