// libFuzzer target: a file that restores saves to a file that restores and saves to the same
// bytes again, in the form it was read in, and neither restore leaves an entity no one holds.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.hxx"

namespace {

// The bytes a restore of `bytes` saves to; empty when they do not restore.
std::string resaved(const std::string& bytes, logical text_mode, bool must_restore) {
    ENTITY_LIST restored;
    const outcome result = vexo_fuzz::restore_bytes(bytes, text_mode, restored);
    if (!result.ok()) {
        if (must_restore) {
            std::fprintf(stderr, "a saved file does not restore: %s\n", result.error_message());
            std::abort();
        }
        return std::string();
    }
    std::string saved = vexo_fuzz::save_bytes(restored, text_mode);
    vexo_fuzz::release(restored);
    return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vexo_fuzz::run(data, size, [](const std::string& bytes, logical text_mode) {
        const std::string first = resaved(bytes, text_mode, false);
        if (!first.empty() && resaved(first, text_mode, true) != first) {
            std::fprintf(stderr, "a restored file saves to other bytes the second time\n");
            std::abort();
        }
    });
}
