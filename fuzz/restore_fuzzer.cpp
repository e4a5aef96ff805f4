// libFuzzer target: any bytes given to the restore give a good or an error outcome, never a
// crash, and leave no entity and no tracked block behind.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kepxpmi/kepxpmi.hxx"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte chooses the form, so one corpus reaches both readers.
    if (size == 0)
        return 0;
    const logical text_mode = (data[0] & 1) != 0 ? TRUE : FALSE;
    FILE* file = std::tmpfile();
    if (file == nullptr)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::rewind(file);
    api_prune_history();
    const long blocks = mmgr_live_blocks();
    {
        ENTITY_LIST restored;
        if (api_restore_entity_list(file, text_mode, restored).ok()) {
            // Undoing the restore takes back every entity it made, whoever owns whom.
            DELTA_STATE* state = nullptr;
            api_note_state(state);
            api_roll_n_states(1);
        }
    }
    std::fclose(file);
    api_prune_history();
    if (mmgr_live_blocks() != blocks)
        std::abort();
    return 0;
}
