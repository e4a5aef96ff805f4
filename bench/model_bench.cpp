// Time per entity of the whole-model operations, at model sizes from a thousand to a million
// entities: a cost that grows linearly shows the same per-entity figure at every size.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_model.hxx"

namespace {

using vexo_bench::build_model;
using vexo_bench::delete_model;
using vexo_bench::expect_ok;
using vexo_bench::open_scratch_file;
using vexo_bench::report_per_entity;

long entity_count(const ENTITY_LIST& bodies) {
    return bodies.iteration_count() * vexo_bench::entities_per_body;
}

// text_mode TRUE times the text form, FALSE the binary form.
void time_save(benchmark::State& state, logical text_mode) {
    const ENTITY_LIST bodies = build_model(state.range(0));
    vexo_bench::time_save(state, text_mode, bodies, entity_count(bodies));
}

void time_restore(benchmark::State& state, logical text_mode) {
    const ENTITY_LIST bodies = build_model(state.range(0));
    vexo_bench::time_restore(state, text_mode, bodies, entity_count(bodies));
}

void BM_Save(benchmark::State& state) {
    time_save(state, TRUE);
}

void BM_Restore(benchmark::State& state) {
    time_restore(state, TRUE);
}

void BM_SaveBinary(benchmark::State& state) {
    time_save(state, FALSE);
}

void BM_RestoreBinary(benchmark::State& state) {
    time_restore(state, FALSE);
}

void BM_Copy(benchmark::State& state) {
    ENTITY_LIST bodies = build_model(state.range(0));
    vexo_bench::time_copies(state, bodies);
    report_per_entity(state, entity_count(bodies));
    delete_model(bodies);
}

void BM_Transform(benchmark::State& state) {
    const ENTITY_LIST bodies = build_model(state.range(0));
    vexo_bench::time_transforms(state, bodies, translate_transf(KEPvector(1.0, 0.0, 0.0)));
    report_per_entity(state, entity_count(bodies));
    delete_model(bodies);
}

// Undoes and redoes one state in which a transform of the whole model changed every body, face,
// edge and named attribute (the PMI attributes do not move with their owner).
void BM_RollBack(benchmark::State& state) {
    const ENTITY_LIST bodies = build_model(state.range(0));
    vexo_bench::transform_all(bodies, translate_transf(KEPvector(1.0, 0.0, 0.0)));
    DELTA_STATE* moved = nullptr;
    expect_ok(api_note_state(moved), "api_note_state");
    vexo_bench::time_roll_back(state);
    report_per_entity(state, entity_count(bodies));
    delete_model(bodies);
}

// Adds every entity of the model to a new list, then looks each one up.
void BM_EntityList(benchmark::State& state) {
    const ENTITY_LIST bodies = build_model(state.range(0));
    const std::vector<ENTITY*> entities = vexo_bench::model_entities(bodies);
    for (auto _ : state) {
        ENTITY_LIST list;
        for (ENTITY* e : entities)
            list.add(e);
        long index_sum = 0;
        for (const ENTITY* e : entities)
            index_sum += list.lookup(e);
        benchmark::DoNotOptimize(index_sum);
    }
    report_per_entity(state, static_cast<long>(entities.size()));
    delete_model(bodies);
}

// --- Shapes that a quadratic path would show ----------------------------------------------

// Writes the text file of `n` top-level collections that share one member, an edge (record
// n), whose n links follow it. The kernel could not build the model as fast: each link is
// appended to the end of the member's chain.
void write_shared_member_file(FILE* file, long n) {
    const std::string edge = "$" + std::to_string(n);
    std::fprintf(file, "VEXO TEXT 3500 %ld %ld\n @0  @0  @0 \n", 2 * n + 1, n);
    for (long i = 0; i < n; ++i)
        std::fprintf(file, "-%ld collection:1 $-1 0 0 0 1 %s #\n", i, edge.c_str());
    std::fprintf(file, "-%ld edge:1 $%ld $-1 #\n", n, n + 1);
    for (long i = 0; i < n; ++i)
        std::fprintf(file, "-%ld collection_member:2 attrib:1 $-1 $%ld $%ld %s $%ld #\n", n + 1 + i,
                     i + 1 < n ? n + 2 + i : -1, i > 0 ? n + i : -1, edge.c_str(), i);
    std::fprintf(file, "End-of-VEXO-data\n");
}

// Restores n collections sharing one member: the link check looks each membership up once.
void BM_RestoreSharedMember(benchmark::State& state) {
    const long n = state.range(0);
    FILE* file = open_scratch_file();
    write_shared_member_file(file, n);
    for (auto _ : state) {
        std::rewind(file);
        ENTITY_LIST restored;
        expect_ok(api_restore_entity_list(file, TRUE, restored), "api_restore_entity_list");
        state.PauseTiming();
        // The member first: it drops its links at once, and each collection then has none to
        // look for.
        expect_ok(api_del_entity(static_cast<KEPCOLLECTION*>(restored[0])->member(0)),
                  "api_del_entity");
        delete_model(restored);
        state.ResumeTiming();
    }
    std::fclose(file);
    report_per_entity(state, 2 * n + 1);
}

// Deletes, one api call each and the last first, n restored collections that share one
// member: each finds its link, at the end of the member's chain of links, without a walk.
void BM_DeleteSharingCollections(benchmark::State& state) {
    const long n = state.range(0);
    FILE* file = open_scratch_file();
    write_shared_member_file(file, n);
    for (auto _ : state) {
        state.PauseTiming();
        std::rewind(file);
        ENTITY_LIST restored;
        expect_ok(api_restore_entity_list(file, TRUE, restored), "api_restore_entity_list");
        ENTITY* member = static_cast<KEPCOLLECTION*>(restored[0])->member(0);
        state.ResumeTiming();
        for (int i = restored.count() - 1; i >= 0; --i)
            expect_ok(api_del_entity(restored[i]), "api_del_entity");
        state.PauseTiming();
        expect_ok(api_del_entity(member), "api_del_entity");
        expect_ok(api_prune_history(), "api_prune_history");
        state.ResumeTiming();
    }
    std::fclose(file);
    report_per_entity(state, n);
}

// Deletes a body of n faces, each with an edge.
void BM_DeleteBody(benchmark::State& state) {
    const long n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        BODY* body = new BODY();
        for (long i = 0; i < n; ++i)
            new EDGE(new FACE(body));
        expect_ok(api_prune_history(), "api_prune_history");
        state.ResumeTiming();
        expect_ok(api_del_entity(body), "api_del_entity");
        state.PauseTiming();
        expect_ok(api_prune_history(), "api_prune_history");
        state.ResumeTiming();
    }
    report_per_entity(state, 2 * n + 1);
}

// A collection of n new edges, and the edges, the history of their making pruned.
struct edge_collection {
    KEPCOLLECTION* collection = new KEPCOLLECTION();
    ENTITY_LIST members;

    explicit edge_collection(long n) {
        for (long i = 0; i < n; ++i)
            collection->add_ent(new EDGE());
        collection->get_members(members);
        expect_ok(api_prune_history(), "api_prune_history");
    }
};

// Deletes a collection of n members, which stay.
void BM_DeleteCollection(benchmark::State& state) {
    const long n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        const edge_collection made(n);
        state.ResumeTiming();
        expect_ok(api_del_entity(made.collection), "api_del_entity");
        state.PauseTiming();
        delete_model(made.members);
        state.ResumeTiming();
    }
    report_per_entity(state, n);
}

// Loses the n members of a collection one by one, in one bulletin board: the collection
// forgets each.
void BM_LoseMembers(benchmark::State& state) {
    const long n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        const edge_collection made(n);
        state.ResumeTiming();
        made.members.init();
        while (ENTITY* member = made.members.next())
            member->lose();
        state.PauseTiming();
        if (made.collection->member_count() != 0)
            state.SkipWithError("the collection kept members");
        ENTITY_LIST held;
        held.add(made.collection);
        delete_model(held);
        state.ResumeTiming();
    }
    report_per_entity(state, n);
}

// The header of a hand-made text file of `records` records, the first `top` of them top-level.
void write_header(FILE* file, long records, long top) {
    std::fprintf(file, "VEXO TEXT 3500 %ld %ld\n @0  @0  @0 \n", records, top);
}

// Writes the text file of a face (record 0, top-level) whose chain holds n attributes, records
// 1 to n, and of one more attribute (record n + 1) that names the face as its owner but is not
// in its chain: the restore refuses it.
void write_missing_attribute_file(FILE* file, long n) {
    write_header(file, n + 2, 1);
    std::fprintf(file, "-0 face:1 $1 $-1 0 #\n");
    for (long i = 1; i <= n; ++i)
        std::fprintf(file,
                     "-%ld integer_attrib:3 name_attrib:2 attrib:1 $-1 $%ld $%ld $0 @1 a %ld #\n",
                     i, i < n ? i + 1 : -1, i - 1 > 0 ? i - 1 : -1, i);
    std::fprintf(file, "-%ld integer_attrib:3 name_attrib:2 attrib:1 $-1 $-1 $-1 $0 @1 b 0 #\n",
                 n + 1);
    std::fprintf(file, "End-of-VEXO-data\n");
}

// Refuses a file in which one attribute is missing from a chain of n: the attribute is found by
// one walk of the chains.
void BM_RestoreMissingAttribute(benchmark::State& state) {
    const long n = state.range(0);
    FILE* file = open_scratch_file();
    write_missing_attribute_file(file, n);
    for (auto _ : state) {
        std::rewind(file);
        ENTITY_LIST restored;
        if (api_restore_entity_list(file, TRUE, restored).ok()) {
            state.SkipWithError("the file was not refused");
            break;
        }
        state.PauseTiming();
        expect_ok(api_prune_history(), "api_prune_history");
        state.ResumeTiming();
    }
    std::fclose(file);
    report_per_entity(state, n + 2);
}

// Writes the text file of a point (record 0) listing n owners, the faces of records 1 to n; all
// are top-level.
void write_point_of_many_owners_file(FILE* file, long n) {
    write_header(file, n + 1, n + 1);
    std::fprintf(file, "-0 point:1 $-1 0 0 0 0 %ld", n);
    for (long i = 1; i <= n; ++i)
        std::fprintf(file, " $%ld", i);
    std::fprintf(file, " #\n");
    for (long i = 1; i <= n; ++i)
        std::fprintf(file, "-%ld face:1 $-1 $-1 0 #\n", i);
    std::fprintf(file, "End-of-VEXO-data\n");
}

// Restores a point of n owners: its n links are made without a search among its links for each.
void BM_RestorePointOfManyOwners(benchmark::State& state) {
    const long n = state.range(0);
    FILE* file = open_scratch_file();
    write_point_of_many_owners_file(file, n);
    for (auto _ : state) {
        std::rewind(file);
        ENTITY_LIST restored;
        expect_ok(api_restore_entity_list(file, TRUE, restored), "api_restore_entity_list");
        state.PauseTiming();
        delete_model(restored);
        state.ResumeTiming();
    }
    std::fclose(file);
    report_per_entity(state, n + 1);
}

// Writes the text file of a top-level edge (record 0) and of n faces (records 1 to n) and the
// point or body that lists them after them (record n + 1), which the edge does not reach: the
// restore drops the faces one by one, then what lists them.
void write_dropped_parts_file(FILE* file, long n, bool body) {
    write_header(file, n + 2, 1);
    std::fprintf(file, "-0 edge:1 $-1 $-1 #\n");
    for (long i = 1; i <= n; ++i)
        std::fprintf(file, "-%ld face:1 $-1 $%ld 0 #\n", i, body ? n + 1 : -1);
    if (body)
        std::fprintf(file, "-%ld body:1 $-1 %ld", n + 1, n);
    else
        std::fprintf(file, "-%ld point:1 $-1 0 0 0 0 %ld", n + 1, n);
    for (long i = 1; i <= n; ++i)
        std::fprintf(file, " $%ld", i);
    std::fprintf(file, " #\n");
    std::fprintf(file, "End-of-VEXO-data\n");
}

// Restores a file of n dropped records and the one that lists them, written by `write`, each
// dropped record with its warning.
void time_dropped_records(benchmark::State& state, void (*write)(FILE*, long)) {
    const long n = state.range(0);
    FILE* file = open_scratch_file();
    write(file, n);
    for (auto _ : state) {
        std::rewind(file);
        ENTITY_LIST restored;
        const outcome result = api_restore_entity_list(file, TRUE, restored);
        expect_ok(result, "api_restore_entity_list");
        state.PauseTiming();
        if (result.warnings().size() != static_cast<std::size_t>(n + 1))
            state.SkipWithError("not every record was dropped on its own");
        delete_model(restored);
        state.ResumeTiming();
    }
    std::fclose(file);
    report_per_entity(state, n + 2);
}

// Drops n unreached faces placed before their body: the body does not search its list for each.
void BM_DropFacesBeforeTheirBody(benchmark::State& state) {
    time_dropped_records(state,
                         [](FILE* file, long n) { write_dropped_parts_file(file, n, true); });
}

// Drops n unreached faces placed before the point that lists them as its owners: the point does
// not search its list for each.
void BM_DropOwnersBeforeTheirPoint(benchmark::State& state) {
    time_dropped_records(state,
                         [](FILE* file, long n) { write_dropped_parts_file(file, n, false); });
}

// Writes the text file of a top-level edge (record 0), of n datum targets (records 1 to n) and
// of their datum after them (record n + 1), which the edge does not reach: the restore drops
// the targets one by one, then the datum.
void write_dropped_targets_file(FILE* file, long n) {
    write_header(file, n + 2, 1);
    std::fprintf(file, "-0 edge:1 $-1 $-1 #\n");
    for (long i = 1; i <= n; ++i)
        std::fprintf(file, "-%ld datum_target:1 $-1 0 $-1 $-1 $-1 0 $%ld #\n", i, n + 1);
    std::fprintf(file, "-%ld datum:1 $-1 %ld", n + 1, n);
    for (long i = 1; i <= n; ++i)
        std::fprintf(file, " $%ld", i);
    std::fprintf(file, " 0 #\n");
    std::fprintf(file, "End-of-VEXO-data\n");
}

// Drops n unreached datum targets placed before their datum: the datum, dropped too, does not
// look through its slots for each.
void BM_DropTargetsBeforeTheirDatum(benchmark::State& state) {
    time_dropped_records(state, write_dropped_targets_file);
}

void model_sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)
        ->Range(1000, 1000000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", vexo_bench::fastest);
}

BENCHMARK(BM_Save)->Apply(model_sizes);
BENCHMARK(BM_Restore)->Apply(model_sizes);
BENCHMARK(BM_SaveBinary)->Apply(model_sizes);
BENCHMARK(BM_RestoreBinary)->Apply(model_sizes);
BENCHMARK(BM_Copy)->Apply(model_sizes);
BENCHMARK(BM_Transform)->Apply(model_sizes);
BENCHMARK(BM_RollBack)->Apply(model_sizes);
BENCHMARK(BM_EntityList)->Apply(model_sizes);
BENCHMARK(BM_RestoreSharedMember)->Apply(model_sizes);
BENCHMARK(BM_DeleteBody)->Apply(model_sizes);
BENCHMARK(BM_DeleteCollection)->Apply(model_sizes);
BENCHMARK(BM_DeleteSharingCollections)->Apply(model_sizes);
BENCHMARK(BM_LoseMembers)->Apply(model_sizes);
BENCHMARK(BM_RestoreMissingAttribute)->Apply(model_sizes);
BENCHMARK(BM_RestorePointOfManyOwners)->Apply(model_sizes);
BENCHMARK(BM_DropFacesBeforeTheirBody)->Apply(model_sizes);
BENCHMARK(BM_DropOwnersBeforeTheirPoint)->Apply(model_sizes);
BENCHMARK(BM_DropTargetsBeforeTheirDatum)->Apply(model_sizes);

}  // namespace
