#pragma once

// What the libFuzzer targets share: files in memory, and a release of a restored model that
// leaves behind exactly the entities nothing holds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "kepxpmi/kepxpmi.hxx"

namespace vexo_fuzz {

// Restores the bytes in the given form into `out`.
outcome restore_bytes(const std::string& bytes, logical text_mode, ENTITY_LIST& out);

// The bytes a save of the list writes, with a fixed header so that saves compare.
std::string save_bytes(const ENTITY_LIST& list, logical text_mode);

// Deletes the top-level entities and everything they reach, as an application holding them
// would, without rolling anything back: an entity the restore made that none of them reaches
// stays allocated, and check_baseline sees it.
void release(const ENTITY_LIST& top);

// Drops the history and aborts unless the tracked allocator holds `blocks` blocks again.
void check_baseline(long blocks);

// Runs test(file bytes, text_mode) on an input, then checks the tracked allocator against what
// it held before. The first byte of an input chooses the form (odd: text), so one corpus reaches
// both readers; the rest is the file.
template <class Test>
int run(const std::uint8_t* data, std::size_t size, Test test) {
    if (size == 0)
        return 0;
    api_prune_history();
    const long blocks = mmgr_live_blocks();
    test(std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
         (data[0] & 1) != 0 ? TRUE : FALSE);
    check_baseline(blocks);
    return 0;
}

}  // namespace vexo_fuzz
