// libFuzzer target: any bytes given to the restore give a good or an error outcome, never a
// crash, and leave no entity and no tracked block behind.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kepxpmi/kepxpmi.hxx"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* file = std::tmpfile();
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::rewind(file);
    const long blocks = mmgr_live_blocks();
    {
        ENTITY_LIST restored;
        if (api_restore_entity_list(file, TRUE, restored).ok()) {
            restored.init();
            while (ENTITY* e = restored.next()) {
                if (!e->is_deleted())
                    api_del_entity(e);
            }
        }
    }
    std::fclose(file);
    api_prune_history();
    // Entities reachable only from others are lost with them, except stray ones: count those
    // as leaks too, the file cannot have made them legitimately unreachable.
    if (mmgr_live_blocks() != blocks)
        std::abort();
    return 0;
}
