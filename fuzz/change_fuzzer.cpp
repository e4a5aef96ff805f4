// libFuzzer target: a file that restores saves, copies, transforms, rolls back and forward and
// saves again as check_changes says, and nothing of it is left behind.

#include <cstdint>

#include "fuzz_support.hxx"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexo_fuzz::abort_on(vexo_fuzz::check_changes(data, size));
    return 0;
}
