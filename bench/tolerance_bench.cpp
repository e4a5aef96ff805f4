// Time per entity of saving, restoring, transforming and copying parts annotated with geometric
// tolerances, at model sizes from a thousand to a million entities.

#include <benchmark/benchmark.h>

#include "bench_model.hxx"
#include "kepxpmi/kepxpmi.hxx"

namespace {

using vexo_bench::expect_ok;
using vexo_bench::report_per_entity;

// Bodies of four faces and a frame; each face carries a position tolerance whose one row names
// the frame and holds two zone modifiers (maximum material and a projected zone), with an info
// holding a structured note: a body, four faces, a frame, four tolerances, four rows and eight
// zone modifiers, 22 entities.
constexpr long entities_per_toleranced_body = 22;

ENTITY_LIST build_toleranced(long entities) {
    const long body_count =
        (entities + entities_per_toleranced_body - 1) / entities_per_toleranced_body;
    ENTITY_LIST tops;
    const KEPXPMI_NOTE note(nullptr, nullptr, nullptr, nullptr, L"4X", nullptr, L"THRU");
    const zone_modifier_type maximum_material{1};
    for (long b = 0; b < body_count; ++b) {
        BODY* body = new BODY();
        auto* frame = new KEPXPMI_DRF(ENTITY_LIST(), "frame");
        for (int f = 0; f < 4; ++f) {
            new ATTRIB_KEPXPMI_GEOM_TOL(
                new FACE(body), KEPXPMI_TOL_POSITION, KEPXPMI_MOD_DIA_DIAMETER, 0.1, 0.0, 0.0, 0.0,
                1, &maximum_material, 2.0, 0.0, 0, frame, 0, KEPXPMI_MOD_DIA_NONE, 0.0, 0.0, 0.0,
                zone_modifier_type{}, nullptr, nullptr,
                new KEPXPMI_GEOM_TOL_INFO(L"4X 0.1 (M) P 2", nullptr, &note));
        }
        tops.add(body);
        tops.add(frame);
    }
    expect_ok(api_prune_history(), "api_prune_history");
    return tops;
}

long toleranced_entities(long requested) {
    return (requested + entities_per_toleranced_body - 1) / entities_per_toleranced_body *
           entities_per_toleranced_body;
}

void BM_SaveToleranced(benchmark::State& state) {
    vexo_bench::time_save(state, TRUE, build_toleranced(state.range(0)),
                          toleranced_entities(state.range(0)));
}

void BM_RestoreToleranced(benchmark::State& state) {
    vexo_bench::time_restore(state, TRUE, build_toleranced(state.range(0)),
                             toleranced_entities(state.range(0)));
}

// Every body scaled: each tolerance scales its row and the row's projected zone, once.
void BM_TransformToleranced(benchmark::State& state) {
    const ENTITY_LIST tops = build_toleranced(state.range(0));
    const KEPtransf doubling = scale_transf(2.0);
    for (auto _ : state) {
        tops.init();
        while (ENTITY* e = tops.next()) {
            if (is_BODY(e))
                expect_ok(api_transform_entity(e, doubling), "api_transform_entity");
        }
        state.PauseTiming();
        expect_ok(api_prune_history(), "api_prune_history");
        state.ResumeTiming();
    }
    report_per_entity(state, toleranced_entities(state.range(0)));
    vexo_bench::delete_model(tops);
}

// Copies of the bodies with their frames: each tolerance gets rows and zone modifiers of its own.
void BM_CopyToleranced(benchmark::State& state) {
    ENTITY_LIST tops = build_toleranced(state.range(0));
    for (auto _ : state) {
        ENTITY_LIST copies;
        expect_ok(api_copy_entity_list(tops, copies), "api_copy_entity_list");
        state.PauseTiming();
        vexo_bench::delete_model(copies);
        state.ResumeTiming();
    }
    report_per_entity(state, toleranced_entities(state.range(0)));
    vexo_bench::delete_model(tops);
}

void toleranced_sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SaveToleranced)->Apply(toleranced_sizes);
BENCHMARK(BM_RestoreToleranced)->Apply(toleranced_sizes);
BENCHMARK(BM_TransformToleranced)->Apply(toleranced_sizes);
BENCHMARK(BM_CopyToleranced)->Apply(toleranced_sizes);

}  // namespace
