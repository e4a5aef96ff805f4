#include "fuzz_support.hxx"

#include <cstdio>
#include <cstdlib>

namespace vexo_fuzz {

namespace {

void reach(ENTITY_LIST& seen, const VOID_LIST& leaders) {
    for (int i = 0; i < leaders.count(); ++i)
        seen.add(static_cast<ENTITY*>(leaders[i]));
}

// Every reference the kernel's and the library's classes keep, by class.
void add_references(ENTITY_LIST& seen, const ENTITY* e) {
    for (ATTRIB* a = e->attrib(); a != nullptr; a = a->next())
        seen.add(a);
    seen.add(e->owner());
    if (is_BODY(e)) {
        const auto* body = static_cast<const BODY*>(e);
        for (int i = 0; i < body->face_count(); ++i)
            seen.add(body->face(i));
    } else if (is_FACE(e)) {
        const auto* face = static_cast<const FACE*>(e);
        for (int i = 0; i < face->edge_count(); ++i)
            seen.add(face->edge(i));
    } else if (is_APOINT(e)) {
        const auto* point = static_cast<const APOINT*>(e);
        for (int i = 0; i < point->owner_count(); ++i)
            seen.add(point->owner_at(i));
    } else if (is_KEPCOLLECTION(e)) {
        const auto* collection = static_cast<const KEPCOLLECTION*>(e);
        for (int i = 0; i < collection->member_count(); ++i)
            seen.add(collection->member(i));
    } else if (is_ATTRIB_COLLECTION_MEMBER(e)) {
        seen.add(static_cast<const ATTRIB_COLLECTION_MEMBER*>(e)->collection());
    } else if (is_KEPXPMI_DISPLAY_PROPERTIES(e)) {
        const auto* display = static_cast<const KEPXPMI_DISPLAY_PROPERTIES*>(e);
        reach(seen, display->get_leaders());
        seen.add(display->get_text_properties());
    } else if (is_KEPXPMI_EXTENDED_INFO(e)) {
        reach(seen, static_cast<const KEPXPMI_EXTENDED_INFO*>(e)->get_leaders());
    }
}

}  // namespace

outcome restore_bytes(const std::string& bytes, logical text_mode, ENTITY_LIST& out) {
    FILE* file = std::tmpfile();
    if (file == nullptr)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    const outcome result = api_restore_entity_list(file, text_mode, out);
    std::fclose(file);
    return result;
}

std::string save_bytes(const ENTITY_LIST& list, logical text_mode) {
    FileInfo info;
    info.set_product_id("fuzz");
    info.set_date("Thu Jan 01 00:00:00 2026");
    api_set_file_info(info);
    FILE* file = std::tmpfile();
    if (file == nullptr || !api_save_entity_list(file, text_mode, list).ok())
        std::abort();
    std::string bytes;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

void release(const ENTITY_LIST& top) {
    ENTITY_LIST seen;
    top.init();
    while (ENTITY* e = top.next())
        seen.add(e);
    // The list grows as the walk finds more.
    for (int i = 0; i < seen.count(); ++i)
        add_references(seen, seen[i]);
    for (int i = 0; i < seen.count(); ++i) {
        if (!seen[i]->is_deleted())
            api_del_entity(seen[i]);
    }
}

void check_baseline(long blocks) {
    api_prune_history();
    if (mmgr_live_blocks() != blocks) {
        std::fprintf(stderr, "%ld tracked blocks left behind\n", mmgr_live_blocks() - blocks);
        std::abort();
    }
}

}  // namespace vexo_fuzz
