// Time per entity of saving, restoring, copying and transforming parts that carry datums with
// their targets and a datum reference frame, at model sizes from a thousand to a million
// entities.

#include <benchmark/benchmark.h>

#include "bench_model.hxx"
#include "kepxpmi/kepxpmi.hxx"

namespace {

using vexo_bench::expect_ok;
using vexo_bench::report_per_entity;

// Bodies of four faces; two of them establish a datum, each standing on a point target of its
// face; a frame names both datums through a reference each, the second at maximum material: a
// body, four faces, two datum attributes, two datums, two targets, two points, a frame and two
// references, 16 records. The references' modified datums and zone modifiers are written inside
// their records.
constexpr long entities_per_datum_body = 16;

// Every entity but the faces, the attributes and the points top-level, so that losing the tops
// loses the whole part (datums and what names them are not lost with one another); the infos
// made and the building left out of the history.
ENTITY_LIST build_datum_part(long entities) {
    const long body_count = (entities + entities_per_datum_body - 1) / entities_per_datum_body;
    ENTITY_LIST tops;
    for (long b = 0; b < body_count; ++b) {
        BODY* body = new BODY();
        ENTITY_LIST references;
        for (int f = 0; f < 4; ++f) {
            FACE* face = new FACE(body);
            if (f % 2 != 0)
                continue;
            auto* datum = new KEPXPMI_DATUM(f == 0 ? "A" : "B", new KEPXPMI_DATUM_INFO());
            new ATTRIB_KEPXPMI_DATUM(face, datum);
            auto* point = new APOINT(KEPposition(static_cast<double>(b), f, 0.0));
            auto* target = new KEPXPMI_DATUMTGT(face, datum, datum_target_type{}, point, nullptr,
                                                "T", nullptr, new KEPXPMI_DATUMTGT_INFO(L"T"));
            datum->set_datumtgt_count(1);
            datum->set_datumtgt_at(0, target);
            auto* reference = new KEPXPMI_DREF(nullptr, new KEPXPMI_DREF_INFO());
            reference->set_number_of_datums(1);
            reference->set_datum_at(0, datum, datum_modifier_type{f == 0 ? 0 : 1});
            references.add(reference);
            tops.add(datum);
            tops.add(target);
            tops.add(reference);
        }
        tops.add(body);
        tops.add(new KEPXPMI_DRF(references, nullptr, new KEPXPMI_DRF_INFO()));
    }
    expect_ok(api_prune_history(), "api_prune_history");
    return tops;
}

long datum_part_entities(long requested) {
    return (requested + entities_per_datum_body - 1) / entities_per_datum_body *
           entities_per_datum_body;
}

void BM_SaveDatums(benchmark::State& state) {
    vexo_bench::time_save(state, TRUE, build_datum_part(state.range(0)),
                          datum_part_entities(state.range(0)));
}

void BM_RestoreDatums(benchmark::State& state) {
    vexo_bench::time_restore(state, TRUE, build_datum_part(state.range(0)),
                             datum_part_entities(state.range(0)));
}

// A copy of every frame with its references and datums, and the datums' targets, points and
// the faces they stand on.
void BM_CopyDatums(benchmark::State& state) {
    const ENTITY_LIST tops = build_datum_part(state.range(0));
    ENTITY_LIST frames;
    tops.init();
    while (ENTITY* e = tops.next()) {
        if (is_KEPXPMI_DRF(e))
            frames.add(e);
    }
    for (auto _ : state) {
        ENTITY_LIST copies;
        expect_ok(api_copy_entity_list(frames, copies), "api_copy_entity_list");
        state.PauseTiming();
        expect_ok(api_roll_n_states(1), "api_roll_n_states");
        expect_ok(api_prune_history(), "api_prune_history");
        state.ResumeTiming();
    }
    report_per_entity(state, datum_part_entities(state.range(0)));
    vexo_bench::delete_model(tops);
}

// Every body moved: each face's datum attribute moves its datum, which moves its target.
void BM_TransformDatums(benchmark::State& state) {
    const ENTITY_LIST tops = build_datum_part(state.range(0));
    const KEPtransf shift = translate_transf(KEPvector(1.0, 0.0, 0.0));
    for (auto _ : state) {
        tops.init();
        while (ENTITY* e = tops.next())
            expect_ok(api_transform_entity(e, shift), "api_transform_entity");
        state.PauseTiming();
        expect_ok(api_prune_history(), "api_prune_history");
        state.ResumeTiming();
    }
    report_per_entity(state, datum_part_entities(state.range(0)));
    vexo_bench::delete_model(tops);
}

void datum_sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SaveDatums)->Apply(datum_sizes);
BENCHMARK(BM_RestoreDatums)->Apply(datum_sizes);
BENCHMARK(BM_CopyDatums)->Apply(datum_sizes);
BENCHMARK(BM_TransformDatums)->Apply(datum_sizes);

}  // namespace
