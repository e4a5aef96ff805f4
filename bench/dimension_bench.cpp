// Time per entity of saving, restoring and transforming parts annotated with dimensions and
// roughness symbols, at model sizes from a thousand to a million entities.

#include <benchmark/benchmark.h>

#include "bench_model.hxx"
#include "kepxpmi/kepxpmi.hxx"

namespace {

using vexo_bench::expect_ok;
using vexo_bench::report_per_entity;

// Bodies of four faces; each face carries a roughness symbol, and each pair of faces is measured
// by a dimension with an info (extremities and note parts): a body, four faces, four roughness
// symbols, two dimensions and four links of members, 15 entities.
constexpr long entities_per_annotated_body = 15;

// The bodies and the dimensions, all top-level, their building left out of the history.
ENTITY_LIST build_annotated(long entities) {
    const long body_count =
        (entities + entities_per_annotated_body - 1) / entities_per_annotated_body;
    ENTITY_LIST tops;
    const KEPXPMI_NOTE parts(nullptr, L"CMM", nullptr, nullptr, L"2X", L"TYP");
    for (long b = 0; b < body_count; ++b) {
        BODY* body = new BODY();
        FACE* faces[4];
        for (FACE*& face : faces) {
            face = new FACE(body);
            auto* info = new KEPXPMI_ROUGHNESS_INFO();
            info->SetFieldCount(2);
            info->SetFieldAt(0, L"Ra 1.6");
            info->SetFieldAt(1, L"grind");
            new ATTRIB_KEPXPMI_ROUGHNESS(face, info, roughness_obtention_material_removal,
                                         roughness_applicability_this_surface);
        }
        tops.add(body);
        for (int d = 0; d < 2; ++d) {
            auto* info = new KEPXPMI_DIMENSION_INFO(nullptr, &parts);
            info->SetDimLineExtremities(KEPposition(static_cast<double>(b), 0.0, 0.0),
                                        KEPposition(static_cast<double>(b), 0.0, 25.4));
            tops.add(new KEPXPMI_DIMENSION(faces[2 * d], faces[2 * d + 1],
                                           dimension_type_plus_minus, dimension_subtype_linear,
                                           25.4, 0.05, -0.02, 2, 2, L"at 20 deg C", info));
        }
    }
    expect_ok(api_prune_history(), "api_prune_history");
    return tops;
}

long annotated_entities(long requested) {
    return (requested + entities_per_annotated_body - 1) / entities_per_annotated_body *
           entities_per_annotated_body;
}

void BM_SaveAnnotated(benchmark::State& state) {
    vexo_bench::time_save(state, TRUE, build_annotated(state.range(0)),
                          annotated_entities(state.range(0)));
}

void BM_RestoreAnnotated(benchmark::State& state) {
    vexo_bench::time_restore(state, TRUE, build_annotated(state.range(0)),
                             annotated_entities(state.range(0)));
}

// Every body and every dimension scaled: the roughness symbols scale with their faces, the
// dimensions their values and extremities, and each dimension hears of its members' changes.
void BM_TransformAnnotated(benchmark::State& state) {
    const ENTITY_LIST tops = build_annotated(state.range(0));
    const KEPtransf doubling = scale_transf(2.0);
    for (auto _ : state) {
        tops.init();
        while (ENTITY* e = tops.next())
            expect_ok(api_transform_entity(e, doubling), "api_transform_entity");
        state.PauseTiming();
        expect_ok(api_prune_history(), "api_prune_history");
        state.ResumeTiming();
    }
    report_per_entity(state, annotated_entities(state.range(0)));
    vexo_bench::delete_model(tops);
}

void annotated_sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SaveAnnotated)->Apply(annotated_sizes);
BENCHMARK(BM_RestoreAnnotated)->Apply(annotated_sizes);
BENCHMARK(BM_TransformAnnotated)->Apply(annotated_sizes);

}  // namespace
