#include "fuzz_support.hxx"

#include <cstdio>
#include <cstdlib>

#include "model_report.hxx"

namespace vexo_fuzz {

namespace {

// Loses the top-level entities and everything they reach, as an application holding them
// would, without rolling anything back: an entity the restore made that none of them reaches
// stays allocated, and the baseline check sees it.
void release(const ENTITY_LIST& top) {
    delete_model(top);
}

// Drops the history; a problem unless the tracked allocator holds `blocks` blocks again.
std::string baseline_problem(long blocks) {
    api_prune_history();
    const long left = mmgr_live_blocks() - blocks;
    return left == 0 ? std::string() : std::to_string(left) + " tracked blocks left behind";
}

outcome restore_bytes(const std::string& bytes, logical text_mode, ENTITY_LIST& out) {
    FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    if (file == nullptr)
        std::abort();
    const outcome result = api_restore_entity_list(file, text_mode, out);
    std::fclose(file);
    return result;
}

// The bytes a save of the list writes, with a fixed header so that saves compare.
outcome save_bytes(const ENTITY_LIST& list, logical text_mode, std::string& bytes) {
    FileInfo info;
    info.set_product_id("fuzz");
    info.set_date("Thu Jan 01 00:00:00 2026");
    api_set_file_info(info);
    char* buffer = nullptr;
    std::size_t length = 0;
    FILE* file = open_memstream(&buffer, &length);
    if (file == nullptr)
        std::abort();
    const outcome result = api_save_entity_list(file, text_mode, list);
    std::fclose(file);
    bytes.assign(buffer, length);
    std::free(buffer);
    return result;
}

std::string input_bytes(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
}

// What a restore of bytes that a save wrote must keep: it succeeds and saves to the same bytes.
std::string resave_problem(const std::string& saved, logical text_mode) {
    ENTITY_LIST restored;
    const outcome read = restore_bytes(saved, text_mode, restored);
    if (!read.ok())
        return std::string("a saved file does not restore: ") + read.error_message();
    std::string again;
    const outcome written = save_bytes(restored, text_mode, again);
    release(restored);
    if (!written.ok())
        return std::string("a restored file does not save: ") + written.error_message();
    return again == saved ? std::string() : "a restored file saves to other bytes the second time";
}

// Copies what was restored into `copies`, transforms it all, then rolls that back and forward.
std::string change_problem(const ENTITY_LIST& restored, ENTITY_LIST& copies, logical text_mode,
                           const std::string& as_read) {
    DELTA_STATE* state = nullptr;
    api_note_state(state);
    ENTITY_LIST originals = restored;
    const outcome copied = api_copy_entity_list(originals, copies);
    if (!copied.ok())
        return std::string("a restored model does not copy: ") + copied.error_message();
    ENTITY_LIST both = restored;
    copies.init();
    while (ENTITY* e = copies.next())
        both.add(e);
    const KEPtransf t = scale_transf(2.0) * translate_transf(KEPvector(1.0, -2.0, 3.0));
    both.init();
    while (ENTITY* e = both.next()) {
        const outcome moved = api_transform_entity(e, t);
        if (!moved.ok())
            return std::string("a restored entity does not transform: ") + moved.error_message();
    }
    std::string changed, rolled_back, rolled_forward;
    save_bytes(both, text_mode, changed);
    api_note_state(state);
    api_roll_n_states(1);
    save_bytes(restored, text_mode, rolled_back);
    api_roll_n_states(-1);
    save_bytes(both, text_mode, rolled_forward);
    if (rolled_back != as_read)
        return "rolling back the copy and the transform saves other bytes than the restore's";
    if (rolled_forward != changed)
        return "rolling the copy and the transform forward again saves other bytes";
    return std::string();
}

}  // namespace

logical form_of(const std::uint8_t* data) {
    return (data[0] & 1) != 0 ? TRUE : FALSE;
}

std::string check_restore(const std::uint8_t* data, std::size_t size, bool* restored) {
    bool ok = false;
    api_prune_history();
    const long blocks = mmgr_live_blocks();
    if (size > 0) {
        ENTITY_LIST tops;
        ok = restore_bytes(input_bytes(data, size), form_of(data), tops).ok();
        if (ok)
            release(tops);
    }
    if (restored != nullptr)
        *restored = ok;
    return baseline_problem(blocks);
}

std::string check_changes(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return std::string();
    const logical text_mode = form_of(data);
    api_prune_history();
    const long blocks = mmgr_live_blocks();
    std::string problem, as_read;
    {
        ENTITY_LIST restored, copies;
        if (!restore_bytes(input_bytes(data, size), text_mode, restored).ok())
            return baseline_problem(blocks);
        const outcome saved = save_bytes(restored, text_mode, as_read);
        problem = saved.ok()
                      ? change_problem(restored, copies, text_mode, as_read)
                      : std::string("a restored model does not save: ") + saved.error_message();
        release(restored);
        release(copies);
    }
    if (problem.empty())
        problem = resave_problem(as_read, text_mode);
    const std::string left = baseline_problem(blocks);
    return problem.empty() ? left : problem;
}

void abort_on(const std::string& problem) {
    if (problem.empty())
        return;
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
}

}  // namespace vexo_fuzz
