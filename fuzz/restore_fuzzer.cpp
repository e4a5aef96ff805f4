// libFuzzer target: any bytes given to the restore give a good or an error outcome, never a
// crash; a good one leaves no entity that the restored top-level entities do not reach.

#include <cstdint>

#include "fuzz_support.hxx"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexo_fuzz::abort_on(vexo_fuzz::check_restore(data, size));
    return 0;
}
