/*
 * Builds the model the benchmarks run on and supplies the timing loops they share. A loop times
 * the library call and does its clean-up between PauseTiming and ResumeTiming, then the figures go
 * out through report_per_item, or through report_per_entity when the caller reports. The roll-back
 * history is state shared by all of this: building a model ends by pruning it, so that a later
 * undo_and_prune takes back the timed call and not the model itself.
 */
#include "bench_model.hxx"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kepxpmi/att_kepxpmi.hxx"

namespace vexo_bench {

namespace {
constexpr int faces_per_body = 4;
constexpr int edges_per_face = 3;
// 1 + 4 * (1 + 2 + 3) = 25. The literal 2 stands for the two attributes build_model gives each
// face, so adding a third there means changing it here too.
static_assert(entities_per_body == 1 + faces_per_body * (1 + 2 + edges_per_face));
}  // namespace

void expect_ok(const outcome& result, const char* what) {
    if (result.ok())
        return;
    std::fprintf(stderr, "%s failed: %s\n", what, result.error_message());
    std::abort();
}

// Call it after the timing loop, when state.iterations() has its final count.
void report_per_item(benchmark::State& state, long items, const char* counter) {
    state.SetItemsProcessed(state.iterations() * items);
    // The rate is items times iterations over the time, and kInvert turns it over: 1000 items in
    // 10 iterations taking 2 s give 5000 per second, shown as 0.0002 s.
    state.counters[counter] = benchmark::Counter(
        static_cast<double>(items),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void report_per_entity(benchmark::State& state, long entities) {
    report_per_item(state, entities, "per_entity");
}

// Needs at least one run, since the result of min_element is dereferenced.
double fastest(const std::vector<double>& runs) {
    return *std::min_element(runs.begin(), runs.end());
}

FILE* open_scratch_file() {
    FILE* file = std::tmpfile();
    if (file == nullptr) {
        std::perror("tmpfile");
        std::abort();
    }
    return file;
}

void time_saves(benchmark::State& state, logical text_mode, const ENTITY_LIST& model, long items,
                const char* counter) {
    FILE* file = open_scratch_file();
    for (auto _ : state) {
        expect_ok(api_save_entity_list(file, text_mode, model), "api_save_entity_list");
        state.PauseTiming();
        // Every save writes a file of its own.
        std::rewind(file);
        // The rewind has already flushed the stream's buffer. Truncating before it would let the
        // buffered tail land in the emptied file.
        if (ftruncate(fileno(file), 0) != 0) {
            std::perror("ftruncate");
            std::abort();
        }
        state.ResumeTiming();
    }
    std::fclose(file);
    report_per_item(state, items, counter);
}

void time_save(benchmark::State& state, logical text_mode, const ENTITY_LIST& model, long items,
               const char* counter) {
    time_saves(state, text_mode, model, items, counter);
    delete_model(model);
}

void time_copies(benchmark::State& state, ENTITY_LIST& model) {
    for (auto _ : state) {
        ENTITY_LIST copies;
        expect_ok(api_copy_entity_list(model, copies), "api_copy_entity_list");
        state.PauseTiming();
        undo_and_prune();
        state.ResumeTiming();
    }
}

void transform_all(const ENTITY_LIST& model, const KEPtransf& t) {
    // The cursor belongs to the list, even a const one, so nothing called in the loop may iterate
    // the same list.
    model.init();
    while (ENTITY* e = model.next())
        expect_ok(api_transform_entity(e, t), "api_transform_entity");
}

void time_transforms(benchmark::State& state, const ENTITY_LIST& model, const KEPtransf& t) {
    for (auto _ : state) {
        // The moves add up, as pruning keeps the moved model: after three iterations t has been
        // applied three times.
        transform_all(model, t);
        state.PauseTiming();
        expect_ok(api_prune_history(), "api_prune_history");
        state.ResumeTiming();
    }
}

// A state must have been noted beforehand. Each pass undoes and redoes it, so every iteration
// starts from the same model.
void time_roll_back(benchmark::State& state) {
    for (auto _ : state) {
        int undone = 0, redone = 0;
        expect_ok(api_roll_n_states(1, undone), "api_roll_n_states(1)");
        expect_ok(api_roll_n_states(-1, redone), "api_roll_n_states(-1)");
        // A redo is counted as negative, hence the -1.
        if (undone != 1 || redone != -1) {
            state.SkipWithError("the state did not roll");
            break;
        }
    }
}

FILE* saved_to_scratch(logical text_mode, const ENTITY_LIST& model) {
    FILE* file = open_scratch_file();
    expect_ok(api_save_entity_list(file, text_mode, model), "api_save_entity_list");
    return file;
}

void time_restores(benchmark::State& state, logical text_mode, FILE* file, long items,
                   const char* counter) {
    // Baseline for the live bytes, so that whatever else is allocated is not charged to the
    // restored model.
    const long before = mmgr_live_bytes();
    ENTITY_LIST restored;
    for (auto _ : state) {
        // Needed before the first restore too, as a save leaves the position at the end of what it
        // wrote.
        std::rewind(file);
        expect_ok(api_restore_entity_list(file, text_mode, restored), "api_restore_entity_list");
        state.PauseTiming();
        // The restore recorded no copies, only its creations: what is live is the model.
        state.counters[std::string("live_bytes_") + counter] =
            static_cast<double>(mmgr_live_bytes() - before) / static_cast<double>(items);
        // Undoing the restore releases all it made, whatever the top-level entities own.
        undo_and_prune();
        // The list outlives the iteration and would keep pointers to entities the undo has
        // released.
        restored.clear();
        state.ResumeTiming();
    }
    std::fclose(file);
    report_per_item(state, items, counter);
}

void time_restore(benchmark::State& state, logical text_mode, const ENTITY_LIST& model, long items,
                  const char* counter) {
    FILE* file = saved_to_scratch(text_mode, model);
    // Deleted after the save but before time_restores takes its memory baseline. The pruning in it
    // also leaves the restore as the only thing to undo.
    delete_model(model);
    time_restores(state, text_mode, file, items, counter);
}

ENTITY_LIST build_model(long entities) {
    // Rounds up: 1000 entities make 40 bodies, 1001 make 41, and 0 make none.
    const long body_count = (entities + entities_per_body - 1) / entities_per_body;
    ENTITY_LIST bodies;
    bodies.reserve(static_cast<int>(body_count));
    for (long b = 0; b < body_count; ++b) {
        // Only the body goes on the list; its faces, edges and attributes are reached through it,
        // as model_entities does.
        BODY* body = new BODY();
        for (int f = 0; f < faces_per_body; ++f) {
            FACE* face = new FACE(body);
            for (int e = 0; e < edges_per_face; ++e)
                new EDGE(face);
            const KEPposition anchor(static_cast<double>(b), static_cast<double>(f), 0.0);
            expect_ok(api_add_generic_named_attribute(face, "anchor", anchor),
                      "api_add_generic_named_attribute");
            new ATTRIB_KEPXPMI(face);
        }
        bodies.add(body);
    }
    // The timed operations should not pay for the copies and bulletins of the building.
    expect_ok(api_prune_history(), "api_prune_history");
    return bodies;
}

std::vector<ENTITY*> model_entities(const ENTITY_LIST& bodies) {
    std::vector<ENTITY*> all;
    all.reserve(static_cast<std::size_t>(bodies.iteration_count() * entities_per_body));
    bodies.init();
    while (ENTITY* e = bodies.next()) {
        // The cast is unchecked, so the list may hold nothing but bodies.
        const BODY* body = static_cast<BODY*>(e);
        all.push_back(e);
        for (int f = 0; f < body->face_count(); ++f) {
            FACE* face = body->face(f);
            all.push_back(face);
            for (ATTRIB* a = face->attrib(); a != nullptr; a = a->next())
                all.push_back(a);
            for (int k = 0; k < face->edge_count(); ++k)
                all.push_back(face->edge(k));
        }
    }
    return all;
}

// Rolls back a single state, the one noted here, so a caller must not note another between its
// work and this call.
void undo_and_prune() {
    DELTA_STATE* state = nullptr;
    expect_ok(api_note_state(state), "api_note_state");
    expect_ok(api_roll_n_states(1), "api_roll_n_states");
    expect_ok(api_prune_history(), "api_prune_history");
}

void delete_model(const ENTITY_LIST& model) {
    model.init();
    while (ENTITY* e = model.next()) {
        // What an earlier one took along is lost already.
        if (!e->is_deleted())
            expect_ok(api_del_entity(e), "api_del_entity");
    }
    // Pruned only after the loop, because is_deleted is still asked of entities that earlier
    // deletions took along.
    expect_ok(api_prune_history(), "api_prune_history");
}

}  // namespace vexo_bench
