// Time per note of the work that text notes and captured views add to a model: making the infos
// of older notes on demand, and saving and restoring notes with a capture that shows them all.
// A cost that grows linearly shows the same per-note figure at every size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_model.hxx"
#include "kepxpmi/kepxpmi.hxx"

namespace {

using vexo_bench::delete_model;
using vexo_bench::expect_ok;

void report_per_note(benchmark::State& state, long notes) {
    state.SetItemsProcessed(state.iterations() * notes);
    state.counters["per_note"] = benchmark::Counter(
        static_cast<double>(notes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A body of n faces, each with a text note of the older form; with a capture showing every note
// when asked. Its building is left out of the history.
ENTITY_LIST build_notes(long n, bool with_capture, std::vector<ATTRIB_KEPXPMI_TEXT*>* notes) {
    BODY* body = new BODY();
    KEPXPMI_CAPTURE* capture =
        with_capture
            ? new KEPXPMI_CAPTURE(
                  new KEPXPMI_CAMERA(nullptr, CAMERA_PARALLEL, KEPposition(), KEPposition(0, 0, 1),
                                     KEPvector(0, 0, 1), KEPvector(0, 1, 0), 0.5, 1.0),
                  nullptr, L"all notes")
            : nullptr;
    for (long i = 0; i < n; ++i) {
        auto* note = new ATTRIB_KEPXPMI_TEXT(new FACE(body), "NOTE");
        if (capture != nullptr)
            capture->add_ent(note);
        if (notes != nullptr)
            notes->push_back(note);
    }
    expect_ok(api_prune_history(), "api_prune_history");
    ENTITY_LIST top;
    top.add(body);
    if (capture != nullptr)
        top.add(capture);
    return top;
}

FILE* open_scratch_file() {
    FILE* file = std::tmpfile();
    if (file == nullptr) {
        std::perror("tmpfile");
        std::abort();
    }
    return file;
}

// The info of each older note, made by the first reader that needs it: a text properties entity
// made for it and lost again, since the note carries no extended info.
void BM_MakeNoteInfos(benchmark::State& state) {
    const long n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ATTRIB_KEPXPMI_TEXT*> notes;
        const ENTITY_LIST top = build_notes(n, false, &notes);
        state.ResumeTiming();
        for (ATTRIB_KEPXPMI_TEXT* note : notes)
            benchmark::DoNotOptimize(note->get_wtext());
        state.PauseTiming();
        delete_model(top);
        state.ResumeTiming();
    }
    report_per_note(state, n);
}

// Saves the notes, whose infos are made already, and the capture that lists them.
void BM_SaveNotesAndCapture(benchmark::State& state) {
    const ENTITY_LIST top = build_notes(state.range(0), true, nullptr);
    FILE* file = open_scratch_file();
    // The first save makes the infos; the ones timed write them.
    expect_ok(api_save_entity_list(file, TRUE, top), "api_save_entity_list");
    for (auto _ : state) {
        std::rewind(file);
        expect_ok(api_save_entity_list(file, TRUE, top), "api_save_entity_list");
    }
    std::fclose(file);
    report_per_note(state, state.range(0));
    delete_model(top);
}

void BM_RestoreNotesAndCapture(benchmark::State& state) {
    FILE* file = open_scratch_file();
    {
        const ENTITY_LIST top = build_notes(state.range(0), true, nullptr);
        expect_ok(api_save_entity_list(file, TRUE, top), "api_save_entity_list");
        delete_model(top);
    }
    for (auto _ : state) {
        std::rewind(file);
        ENTITY_LIST restored;
        expect_ok(api_restore_entity_list(file, TRUE, restored), "api_restore_entity_list");
        state.PauseTiming();
        delete_model(restored);
        state.ResumeTiming();
    }
    std::fclose(file);
    report_per_note(state, state.range(0));
}

double fastest(const std::vector<double>& runs) {
    return *std::min_element(runs.begin(), runs.end());
}

void note_counts(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)
        ->Range(1000, 100000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", fastest);
}

BENCHMARK(BM_MakeNoteInfos)->Apply(note_counts);
BENCHMARK(BM_SaveNotesAndCapture)->Apply(note_counts);
BENCHMARK(BM_RestoreNotesAndCapture)->Apply(note_counts);

}  // namespace
