#include "bench_model.hxx"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kepxpmi/att_kepxpmi.hxx"

namespace vexo_bench {

namespace {
constexpr int faces_per_body = 4;
constexpr int edges_per_face = 3;
static_assert(entities_per_body == 1 + faces_per_body * (1 + 2 + edges_per_face));
}  // namespace

void expect_ok(const outcome& result, const char* what) {
    if (result.ok())
        return;
    std::fprintf(stderr, "%s failed: %s\n", what, result.error_message());
    std::abort();
}

void report_per_entity(benchmark::State& state, long entities) {
    state.SetItemsProcessed(state.iterations() * entities);
    state.counters["per_entity"] = benchmark::Counter(
        static_cast<double>(entities),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

FILE* open_scratch_file() {
    FILE* file = std::tmpfile();
    if (file == nullptr) {
        std::perror("tmpfile");
        std::abort();
    }
    return file;
}

void time_save(benchmark::State& state, logical text_mode, const ENTITY_LIST& model,
               long entities) {
    FILE* file = open_scratch_file();
    for (auto _ : state) {
        expect_ok(api_save_entity_list(file, text_mode, model), "api_save_entity_list");
        state.PauseTiming();
        // Every save writes a file of its own.
        std::rewind(file);
        if (ftruncate(fileno(file), 0) != 0) {
            std::perror("ftruncate");
            std::abort();
        }
        state.ResumeTiming();
    }
    std::fclose(file);
    report_per_entity(state, entities);
    delete_model(model);
}

void time_restore(benchmark::State& state, logical text_mode, const ENTITY_LIST& model,
                  long entities) {
    FILE* file = open_scratch_file();
    expect_ok(api_save_entity_list(file, text_mode, model), "api_save_entity_list");
    delete_model(model);
    ENTITY_LIST restored;
    for (auto _ : state) {
        std::rewind(file);
        expect_ok(api_restore_entity_list(file, text_mode, restored), "api_restore_entity_list");
        state.PauseTiming();
        delete_model(restored);
        restored.clear();
        state.ResumeTiming();
    }
    std::fclose(file);
    report_per_entity(state, entities);
}

ENTITY_LIST build_model(long entities) {
    const long body_count = (entities + entities_per_body - 1) / entities_per_body;
    ENTITY_LIST bodies;
    bodies.reserve(static_cast<int>(body_count));
    for (long b = 0; b < body_count; ++b) {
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

void delete_model(const ENTITY_LIST& bodies) {
    bodies.init();
    while (ENTITY* body = bodies.next())
        expect_ok(api_del_entity(body), "api_del_entity");
    expect_ok(api_prune_history(), "api_prune_history");
}

}  // namespace vexo_bench
