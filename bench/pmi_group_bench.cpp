// Time and memory per "PMI group", what a part carries for one toleranced feature, at 10^3 to
// 10^6 groups on the faces of one body: a datum with a point datum target, a position tolerance
// (diameter zone 0.1, maximum material, projected zone 5.0) whose frame refers to that datum,
// and a linear dimension 25.0 +0.05/-0.02 with a display position.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_model.hxx"
#include "kepxpmi/kepxpmi.hxx"

namespace {

using vexo_bench::expect_ok;

constexpr int faces_per_body = 6;  // a box
constexpr datum_target_type point_target{0};
constexpr zone_modifier_type maximum_material{1};
constexpr const char* per_group = "per_group";

// Adds the group to the face, and what the face does not own to `unowned`.
void add_group(FACE* face, long i, std::vector<ENTITY*>& unowned) {
    const std::string label = "D" + std::to_string(i);
    auto* datum = new KEPXPMI_DATUM(label.c_str());
    new ATTRIB_KEPXPMI_DATUM(face, datum);
    auto* at = new APOINT(KEPposition(1.0 + static_cast<double>(i % 97), 2.0, 0.0));
    auto* target =
        new KEPXPMI_DATUMTGT(face, datum, point_target, at, nullptr, (label + "1").c_str());
    datum->set_datumtgt_count(1);
    datum->set_datumtgt_at(0, target);

    auto* reference = new KEPXPMI_DREF();
    reference->set_number_of_datums(1);
    reference->set_datum_at(0, datum, datum_modifier_type{});
    ENTITY_LIST compartments;
    compartments.add(reference);
    auto* frame = new KEPXPMI_DRF(compartments);
    new ATTRIB_KEPXPMI_GEOM_TOL(face, KEPXPMI_TOL_POSITION, KEPXPMI_MOD_DIA_DIAMETER, 0.1, 0.0, 0.0,
                                0.0, 1, &maximum_material, 5.0, 0.0, 0, frame, 0,
                                KEPXPMI_MOD_DIA_NONE, 0.0, 0.0, 0.0, zone_modifier_type{}, nullptr,
                                nullptr, nullptr);

    auto* shown_at = new KEPXPMI_DISPLAY_PROPERTIES(new KEPXPMI_DISPLAY_PROPERTIES_INFO(
        new KEPXPMI_DISPLAY_POSITION_INFO(
            KEPposition(10.0, 20.0, 30.0 + static_cast<double>(i % 5)), KEPvector(0.0, 0.0, 1.0),
            KEPvector(1.0, 0.0, 0.0)),
        VOID_LIST(), nullptr));
    auto* dimension = new KEPXPMI_DIMENSION(face, nullptr, dimension_type_plus_minus,
                                            dimension_subtype_linear, 25.0, 0.05, -0.02, 2, 2,
                                            nullptr, new KEPXPMI_DIMENSION_INFO(shown_at));
    // The display properties go with the dimension, the rows with the tolerance.
    unowned.insert(unowned.end(), {datum, target, at, frame, reference, dimension});
}

// A body of six faces, its building left out of the history.
BODY* new_box() {
    BODY* body = new BODY();
    for (int f = 0; f < faces_per_body; ++f)
        new FACE(body);
    expect_ok(api_prune_history(), "api_prune_history");
    return body;
}

// The groups, attached round robin to the faces of the body.
void add_groups(const BODY* body, long groups, std::vector<ENTITY*>& unowned) {
    for (long i = 0; i < groups; ++i)
        add_group(body->face(static_cast<int>(i % faces_per_body)), i, unowned);
}

// The body, which a save starts from (it reaches every group), and what of the groups it does
// not own, which is lost only by its own loss.
struct group_part {
    ENTITY_LIST top;
    std::vector<ENTITY*> unowned;
};

// The part of `groups` groups, its building left out of the history.
group_part build_part(long groups) {
    group_part part;
    BODY* body = new_box();
    part.top.add(body);
    part.unowned.reserve(static_cast<std::size_t>(6 * groups));
    add_groups(body, groups, part.unowned);
    expect_ok(api_prune_history(), "api_prune_history");
    return part;
}

// Loses what of the part is not lost yet and prunes the history.
void release(const group_part& part) {
    vexo_bench::delete_model(part.top);
    for (ENTITY* e : part.unowned) {
        if (!e->is_deleted())
            expect_ok(api_del_entity(e), "api_del_entity");
    }
    expect_ok(api_prune_history(), "api_prune_history");
}

// The bytes per group that the model holds in the tracked allocator, beyond `before`.
void report_live_bytes(benchmark::State& state, long before, const char* counter) {
    state.counters[counter] =
        static_cast<double>(mmgr_live_bytes() - before) / static_cast<double>(state.range(0));
}

void BM_BuildGroups(benchmark::State& state) {
    const long before = mmgr_live_bytes();
    for (auto _ : state) {
        state.PauseTiming();
        group_part part;
        part.top.add(new_box());
        part.unowned.reserve(static_cast<std::size_t>(6 * state.range(0)));
        state.ResumeTiming();
        add_groups(static_cast<BODY*>(part.top[0]), state.range(0), part.unowned);
        state.PauseTiming();
        expect_ok(api_prune_history(), "api_prune_history");
        report_live_bytes(state, before, "live_bytes_per_group");
        release(part);
        state.ResumeTiming();
    }
    vexo_bench::report_per_item(state, state.range(0), per_group);
}

// text_mode TRUE times the text form, FALSE the binary form.
void time_save(benchmark::State& state, logical text_mode) {
    const group_part part = build_part(state.range(0));
    {
        FILE* file = vexo_bench::open_scratch_file();
        expect_ok(api_save_entity_list(file, text_mode, part.top), "api_save_entity_list");
        state.counters["file_bytes_per_group"] =
            static_cast<double>(std::ftell(file)) / static_cast<double>(state.range(0));
        std::fclose(file);
    }
    vexo_bench::time_saves(state, text_mode, part.top, state.range(0), per_group);
    release(part);
}

void time_restore(benchmark::State& state, logical text_mode) {
    const group_part part = build_part(state.range(0));
    FILE* file = vexo_bench::saved_to_scratch(text_mode, part.top);
    release(part);
    vexo_bench::time_restores(state, text_mode, file, state.range(0), per_group);
}

void BM_SaveGroups(benchmark::State& state) {
    time_save(state, TRUE);
}
void BM_SaveGroupsBinary(benchmark::State& state) {
    time_save(state, FALSE);
}
void BM_RestoreGroups(benchmark::State& state) {
    time_restore(state, TRUE);
}
void BM_RestoreGroupsBinary(benchmark::State& state) {
    time_restore(state, FALSE);
}

void BM_CopyGroups(benchmark::State& state) {
    group_part part = build_part(state.range(0));
    vexo_bench::time_copies(state, part.top);
    vexo_bench::report_per_item(state, state.range(0), per_group);
    release(part);
}

KEPtransf shift() {
    return translate_transf(KEPvector(1.0, 0.0, 0.0));
}

// A part's first transform also builds each tolerance's info record, once (as its first save
// does, which time_save leaves out too). It goes before the timing, so that every size times the
// same transform: a size timed once a repetition would otherwise time the first one alone.
void BM_TransformGroups(benchmark::State& state) {
    const group_part part = build_part(state.range(0));
    vexo_bench::transform_all(part.top, shift());
    expect_ok(api_prune_history(), "api_prune_history");
    vexo_bench::time_transforms(state, part.top, shift());
    vexo_bench::report_per_item(state, state.range(0), per_group);
    release(part);
}

// Undoes and redoes the state in which the body, and with it every group, was transformed.
void BM_RollBackGroups(benchmark::State& state) {
    const group_part part = build_part(state.range(0));
    vexo_bench::transform_all(part.top, shift());
    DELTA_STATE* moved = nullptr;
    expect_ok(api_note_state(moved), "api_note_state");
    vexo_bench::time_roll_back(state);
    vexo_bench::report_per_item(state, state.range(0), per_group);
    release(part);
}

void group_counts(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)
        ->Range(1000, 1000000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", vexo_bench::fastest);
}

BENCHMARK(BM_BuildGroups)->Apply(group_counts);
BENCHMARK(BM_SaveGroups)->Apply(group_counts);
BENCHMARK(BM_SaveGroupsBinary)->Apply(group_counts);
BENCHMARK(BM_RestoreGroups)->Apply(group_counts);
BENCHMARK(BM_RestoreGroupsBinary)->Apply(group_counts);
BENCHMARK(BM_CopyGroups)->Apply(group_counts);
BENCHMARK(BM_TransformGroups)->Apply(group_counts);
BENCHMARK(BM_RollBackGroups)->Apply(group_counts);

}  // namespace
