/*
 * Gives the tests their common ground: leak accounting around each test, saving and restoring
 * through temporary files, short ways to query a model, and scoped changes of process-wide
 * settings. Saves and restores in either form pass through one pair of functions that work on
 * bytes, and the text versions only fix the mode. The leak check compares allocator counts taken
 * before and after the test, pruning the history each time so that recorded states do not distort
 * them.
 */
#include "test_support.hxx"

#include <clocale>
#include <cstdio>
#include <memory>

void set_test_file_info(FileInfo info) {
    // A date the caller has set is kept; only an empty one is replaced.
    if (*info.date() == '\0')
        info.set_date("Thu Jan 01 00:00:00 2026");
    api_set_file_info(info);
}

// Before the fixtures' members, which may set a header of their own.
LeakCheckedTest::LeakCheckedTest() {
    set_test_file_info();
}

// Runs after the whole fixture is constructed, and TearDown runs before it is destroyed, so what
// its members allocate on construction is in both counts. A fixture that overrides either method
// must call this one too.
void LeakCheckedTest::SetUp() {
    api_prune_history();
    blocks_ = mmgr_live_blocks();
    bytes_ = mmgr_live_bytes();
}

void LeakCheckedTest::TearDown() {
    api_prune_history();
    EXPECT_EQ(mmgr_live_blocks(), blocks_) << "tracked blocks leaked by the test";
    EXPECT_EQ(mmgr_live_bytes(), bytes_) << "tracked bytes leaked by the test";
}

namespace {
struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};
}  // namespace

// The stream is written and then read, and C requires a repositioning between the two, which the
// rewind gives along with the return to the start. Bytes are appended by count, so zero bytes in
// the binary form are kept.
std::string save_to_bytes(const ENTITY_LIST& list, logical text_mode) {
    std::unique_ptr<FILE, file_closer> file(std::tmpfile());
    outcome result = api_save_entity_list(file.get(), text_mode, list);
    EXPECT_TRUE(result.ok()) << result.error_message();
    std::string bytes;
    std::rewind(file.get());
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, n);
    return bytes;
}

// `out` is passed on as it is, not cleared; caller_model relies on this when it restores into a
// list that already holds its body.
outcome restore_from_bytes(const std::string& bytes, logical text_mode, ENTITY_LIST& out) {
    std::unique_ptr<FILE, file_closer> file(std::tmpfile());
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    std::rewind(file.get());
    return api_restore_entity_list(file.get(), text_mode, out);
}

std::string save_to_text(const ENTITY_LIST& list) {
    return save_to_bytes(list, TRUE);
}

std::string save_to_text_at(const ENTITY_LIST& list, int version) {
    // Lives until the returned text has been made, so the save still sees the requested version.
    ScopedSaveVersion at(version);
    return save_to_text(list);
}

std::string text_of(std::initializer_list<ENTITY*> tops) {
    ENTITY_LIST list;
    for (ENTITY* e : tops)
        list.add(e);
    return save_to_text(list);
}

outcome restore_from_text(const std::string& text, ENTITY_LIST& out) {
    return restore_from_bytes(text, TRUE, out);
}

ATTRIB_GEN_NAME* named(const ENTITY* entity, const char* name) {
    ATTRIB_GEN_NAME* found = nullptr;
    EXPECT_TRUE(api_find_named_attribute(entity, name, found).ok());
    return found;
}

std::vector<ENTITY*> faces_of(const BODY* body) {
    std::vector<ENTITY*> out;
    for (int i = 0; i < body->face_count(); ++i)
        out.push_back(body->face(i));
    return out;
}

std::vector<ENTITY*> edges_of(const FACE* face) {
    std::vector<ENTITY*> out;
    for (int i = 0; i < face->edge_count(); ++i)
        out.push_back(face->edge(i));
    return out;
}

std::vector<ENTITY*> members_of(const KEPCOLLECTION* collection) {
    std::vector<ENTITY*> out;
    for (int i = 0; i < collection->member_count(); ++i)
        out.push_back(collection->member(i));
    return out;
}

// Each attempt runs under its own trace. An exception of another type is not caught here, and
// `after_each` runs even when an attempt wrongly succeeds.
void expect_nothing_made_onto(FACE* lost_face, BODY* lost_body,
                              const std::function<void()>& after_each) {
    struct making {
        const char* name;
        std::function<void()> make;
    };
    // If a constructor throws, the language releases the memory of the new expression, so a
    // refused attempt leaves no block of its own.
    const making makings[] = {
        {"an attribute", [lost_face] { new ATTRIB_GEN_INTEGER(lost_face, "late", 2); }},
        {"a face", [lost_body] { new FACE(lost_body); }},
        {"an edge", [lost_face] { new EDGE(lost_face); }},
    };
    for (const making& m : makings) {
        SCOPED_TRACE(m.name);
        try {
            m.make();
            ADD_FAILURE() << "the making was not refused";
        } catch (const vexo_exception& e) {
            EXPECT_EQ(e.number(), VEXO_ERR_ENTITY_LOST);
        }
        after_each();
    }
}

// The check does not stop the test, so a caller may get null after a failed call.
component_entity_handle* component_entity_of(ENTITY* entity, component_handle* component) {
    component_entity_handle* handle = nullptr;
    const outcome result = api_asm_get_component_entity_handle(entity, component, handle);
    EXPECT_TRUE(result.ok()) << result.error_message();
    return handle;
}

ATTRIB_COMPONENT_ENTITY_PROP_OWNER* property_owner_of(component_entity_handle* handle,
                                                      logical create) {
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* owner = nullptr;
    const outcome result = api_asm_component_entity_get_property_owner(handle, owner, create);
    EXPECT_TRUE(result.ok()) << result.error_message();
    return owner;
}

void delete_all(ENTITY_LIST& list) {
    for (int i = 0; i < list.count(); ++i) {
        ENTITY* entity = list[i];
        // An entity may have been lost along with one deleted earlier in the loop. It can still be
        // asked, because nothing here prunes the history.
        if (entity != nullptr && !entity->is_deleted())
            api_del_entity(entity);
    }
    // Emptied so that the caller keeps no pointers to entities that a later prune frees.
    list.clear();
}

// The previous version is read before the new one is set. One number carries both parts: 1205
// becomes major 12 and minor 5.
ScopedSaveVersion::ScopedSaveVersion(int version) : previous_(get_save_version_number()) {
    api_save_version(version / 100, version % 100);
}

ScopedSaveVersion::~ScopedSaveVersion() {
    api_save_version(previous_ / 100, previous_ % 100);
}

// With a null name setlocale only reports the current locale. Its result is copied into a string
// because a later call may overwrite it. If the system lacks `name`, the call returns null and
// changes nothing, so active_ is false.
ScopedLocale::ScopedLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    active_ = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale() {
    std::setlocale(LC_ALL, previous_.c_str());
}
