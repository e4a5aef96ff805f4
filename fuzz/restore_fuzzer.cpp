// libFuzzer target: any bytes given to the restore give a good or an error outcome, never a
// crash; a good one leaves no entity that the restored top-level entities do not reach.

#include <cstdint>
#include <string>

#include "fuzz_support.hxx"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const logical text_mode = vexo_fuzz::form_of(data);
    api_prune_history();
    const long blocks = mmgr_live_blocks();
    {
        ENTITY_LIST restored;
        const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
        if (vexo_fuzz::restore_bytes(bytes, text_mode, restored).ok())
            vexo_fuzz::release(restored);
    }
    vexo_fuzz::check_baseline(blocks);
    return 0;
}
