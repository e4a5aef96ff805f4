// libFuzzer target: any bytes given to the restore give a good or an error outcome, never a
// crash; a good one leaves no entity that the restored top-level entities do not reach.

#include <cstdint>
#include <string>

#include "fuzz_support.hxx"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vexo_fuzz::run(data, size, [](const std::string& bytes, logical text_mode) {
        ENTITY_LIST restored;
        if (vexo_fuzz::restore_bytes(bytes, text_mode, restored).ok())
            vexo_fuzz::release(restored);
    });
}
