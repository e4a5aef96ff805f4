// Time per flattened entity of flattening assemblies that place one part many times, each
// placement annotated through a property owner, at sizes from a thousand to a million
// flattened entities.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_model.hxx"
#include "kepxpmi/kepxpmi.hxx"

namespace {

using vexo_bench::expect_ok;

// The part is one body of the benchmarks' model: a body, four faces and twelve edges become 17
// flattened entities, each face's two attributes are asked about (and not copied), and each
// placement's first face has a property owner with a text note, which is copied: 26 entities
// made or asked about per placement.
constexpr long entities_per_placement = 26;

struct placed_part {
    ENTITY_LIST part = vexo_bench::build_model(vexo_bench::entities_per_body);
    std::unique_ptr<asm_model> part_model = std::make_unique<asm_model>();
    std::unique_ptr<asm_model> assembly = std::make_unique<asm_model>();

    explicit placed_part(long placements) {
        BODY* body = static_cast<BODY*>(part[0]);
        part_model->add_body(body);
        for (long p = 0; p < placements; ++p) {
            component_handle* placement = assembly->add_component(
                part_model.get(), translate_transf(KEPvector(static_cast<double>(p), 0.0, 0.0)));
            component_entity_handle* handle = nullptr;
            expect_ok(api_asm_get_component_entity_handle(body->face(0), placement, handle),
                      "api_asm_get_component_entity_handle");
            ATTRIB_COMPONENT_ENTITY_PROP_OWNER* owner = nullptr;
            expect_ok(api_asm_component_entity_get_property_owner(handle, owner, TRUE),
                      "api_asm_component_entity_get_property_owner");
            new ATTRIB_KEPXPMI_TEXT(owner, nullptr, new KEPXPMI_TEXT_INFO(L"placed"));
        }
        expect_ok(api_prune_history(), "api_prune_history");
    }
    ~placed_part() {
        assembly.reset();
        part_model.reset();
        vexo_bench::delete_model(part);
    }
};

void BM_FlattenAssembly(benchmark::State& state) {
    const long placements = (state.range(0) + entities_per_placement - 1) / entities_per_placement;
    placed_part model(placements);
    for (auto _ : state) {
        KEPIVexoAssemblyFlattenAttribHelper helper;
        BODY* flat = nullptr;
        ENTITY_LIST collections;
        expect_ok(api_asm_model_flatten(model.assembly.get(), helper, flat, collections),
                  "api_asm_model_flatten");
        state.PauseTiming();
        expect_ok(api_del_entity(flat), "api_del_entity");
        expect_ok(api_prune_history(), "api_prune_history");
        state.ResumeTiming();
    }
    vexo_bench::report_per_entity(state, placements * entities_per_placement);
}

BENCHMARK(BM_FlattenAssembly)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
