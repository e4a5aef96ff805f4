// A program that only restores files, the commonest kind: it calls nothing of the PMI library
// itself, so only the umbrella header keeps the library's classes in it. Prints the class of
// every top-level entity and each warning of the restore; fails on any warning and when the
// restored model does not go again.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kepxpmi/kepxpmi.hxx"

namespace {

bool restore_and_list(const std::string& path) {
    const logical text_mode =
        path.size() > 4 && path.compare(path.size() - 4, 4, ".vxb") == 0 ? FALSE : TRUE;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    ENTITY_LIST top_level;
    const outcome restored = api_restore_entity_list(file, text_mode, top_level);
    std::fclose(file);
    if (!restored.ok()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), restored.error_message());
        return false;
    }
    top_level.init();
    while (ENTITY* e = top_level.next())
        std::printf("%s\n", e->type_name());
    for (const std::string& warning : restored.warnings())
        std::printf("warning: %s\n", warning.c_str());
    return restored.warnings().empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: restore_only FILE.vxt|FILE.vxb\n");
        return 2;
    }
    // Blocks the libraries hold for their whole life are there before the restore.
    const long blocks_at_start = mmgr_live_blocks();
    const bool restored = restore_and_list(argv[1]);
    // Undoing the restore takes every entity it made, and pruning the history frees them.
    DELTA_STATE* state = nullptr;
    api_note_state(state);
    api_roll_n_states(1);
    api_prune_history();
    const long blocks_left = mmgr_live_blocks() - blocks_at_start;
    if (blocks_left != 0)
        std::fprintf(stderr, "%ld kernel memory blocks not released\n", blocks_left);
    return restored && blocks_left == 0 ? 0 : 1;
}
