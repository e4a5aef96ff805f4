/*
 * Implements attributes that hang a name, and in the derived kinds one value, on an entity. The
 * base class owns the name and handles the owner being split, copied or merged; the kinds add an
 * integer, real, position, string or wide string. Two macros generate what the kinds share, and
 * each kind spells out its own save and restore. The add functions go through one template, which
 * looks the name up with api_find_named_attribute and loses the attribute found before making the
 * new one. Values change only after backup(), so the old state is recorded first.
 */
#include <cstring>
#include <cwchar>

#include "kernel_internal.hxx"

VEXO_DEFINE_ENTITY(ATTRIB_GEN_NAME, ATTRIB, "name_attrib", ATTRIB_subclasses)
VEXO_DEFINE_ENTITY(ATTRIB_GEN_INTEGER, ATTRIB_GEN_NAME, "integer_attrib",
                   ATTRIB_GEN_NAME_subclasses)
VEXO_DEFINE_ENTITY(ATTRIB_GEN_REAL, ATTRIB_GEN_NAME, "real_attrib", ATTRIB_GEN_NAME_subclasses)
VEXO_DEFINE_ENTITY(ATTRIB_GEN_STRING, ATTRIB_GEN_NAME, "string_attrib", ATTRIB_GEN_NAME_subclasses)
VEXO_DEFINE_ENTITY(ATTRIB_GEN_WSTRING, ATTRIB_GEN_NAME, "wstring_attrib",
                   ATTRIB_GEN_NAME_subclasses)
VEXO_DEFINE_ENTITY(ATTRIB_GEN_POSITION, ATTRIB_GEN_NAME, "position_attrib",
                   ATTRIB_GEN_NAME_subclasses)

namespace {

// Counts characters up to the terminator, leaving it out, so "abc" gives 3 for char and wchar_t
// alike. The text must not be null; copy_text tests that before calling.
template <class C>
std::size_t text_length(const C* text) {
    std::size_t n = 0;
    while (text[n] != C())
        ++n;
    return n;
}

// The caller owns the result and frees it with vexo_delete_array. Null comes back as null, so a
// missing text stays distinct from an empty one.
template <class C>
C* copy_text(const C* text) {
    if (text == nullptr)
        return nullptr;
    const std::size_t n = text_length(text);
    C* copy = vexo_new_array<C>(n + 1);
    std::memcpy(copy, text, n * sizeof(C));
    return copy;
}

}  // namespace

// --- ATTRIB_GEN_NAME -------------------------------------------------------------------------

ATTRIB_GEN_NAME::ATTRIB_GEN_NAME(ENTITY* owner, const char* name)
    : ATTRIB(owner), name_(copy_text(name)) {}

ATTRIB_GEN_NAME::~ATTRIB_GEN_NAME() {
    vexo_delete_array(name_);
}

// The new piece gets its own attribute with the same name and value, while this one stays where it
// is. Unlike merge_owner, there is no lookup for an attribute of that name on the receiving
// entity.
void ATTRIB_GEN_NAME::split_owner(ENTITY* new_piece) {
    duplicate_on(new_piece);
}

void ATTRIB_GEN_NAME::copy_owner(ENTITY* owner_copy) {
    duplicate_on(owner_copy);
}

// Acts only when the owner is to be deleted and another entity remains. The attribute then moves
// there, unless that entity already has one of the same name, which takes precedence whatever its
// kind or value. An attribute whose name is null finds no match and so moves.
void ATTRIB_GEN_NAME::merge_owner(ENTITY* other, logical delete_owner) {
    if (!delete_owner || other == nullptr)
        return;
    ATTRIB_GEN_NAME* existing = nullptr;
    api_find_named_attribute(other, name_, existing);
    if (existing == nullptr)
        move(other);
}

void ATTRIB_GEN_NAME::debug_ent(FILE* fp) const {
    ATTRIB::debug_ent(fp);
    debug_string("  name", name_, fp);
}

// Each kind has its own version that passes its value along too; this one carries just the name.
// The constructor copies the text, so the duplicate and the original never share an array.
ATTRIB_GEN_NAME* ATTRIB_GEN_NAME::duplicate_on(ENTITY* owner) const {
    return new ATTRIB_GEN_NAME(owner, name_);
}

void ATTRIB_GEN_NAME::save_fields(ENTITY_LIST&) const {
    write_string(name_);
}
// The array from read_string is kept without copying, and the destructor later releases it with
// vexo_delete_array, so this object must be its sole owner.
void ATTRIB_GEN_NAME::restore_fields() {
    name_ = read_string();
}
// The name is plain text and refers to no other entity, so there is nothing to scan here and no
// pointer to fix in fix_fields.
void ATTRIB_GEN_NAME::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
// Handles the name alone; the kinds copy their values in their own copy_fields. The old name_ is
// overwritten without being freed, so the object must not own a name yet.
void ATTRIB_GEN_NAME::copy_fields(ENTITY_LIST&, const ATTRIB_GEN_NAME* from, pointer_map*, logical,
                                  SCAN_TYPE) {
    name_ = copy_text(from->name_);
}
void ATTRIB_GEN_NAME::fix_fields(ENTITY*[], SCAN_TYPE) {}
// Gives the rollback object its own array. If both pointed at one, deleting either object would
// leave the other with a freed name.
void ATTRIB_GEN_NAME::fixup_fields(ATTRIB_GEN_NAME* rollback) const {
    rollback->name_ = copy_text(name_);
}

// --- The kinds -------------------------------------------------------------------------------

// A kind whose value is a plain value: setter, duplicate, and the unused protocol steps.
#define VEXO_GEN_PLAIN_KIND(THIS, TYPE)                                                        \
    THIS::THIS(ENTITY* owner, const char* name, TYPE value)                                    \
        : ATTRIB_GEN_NAME(owner, name), value_(value) {}                                       \
    void THIS::set_value(TYPE value) {                                                         \
        backup();                                                                              \
        value_ = value;                                                                        \
    }                                                                                          \
    ATTRIB_GEN_NAME* THIS::duplicate_on(ENTITY* owner) const {                                 \
        return new THIS(owner, name(), value_);                                                \
    }                                                                                          \
    void THIS::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}                          \
    void THIS::copy_fields(ENTITY_LIST&, const THIS* from, pointer_map*, logical, SCAN_TYPE) { \
        value_ = from->value_;                                                                 \
    }                                                                                          \
    void THIS::fix_fields(ENTITY*[], SCAN_TYPE) {}                                             \
    void THIS::fixup_fields(THIS*) const {}

// The value holds no memory of its own, so fixup_fields has nothing to do for this kind, unlike
// the text kinds.
VEXO_GEN_PLAIN_KIND(ATTRIB_GEN_INTEGER, int)
void ATTRIB_GEN_INTEGER::save_fields(ENTITY_LIST&) const {
    write_int(value_);
}
void ATTRIB_GEN_INTEGER::restore_fields() {
    value_ = read_int();
}

VEXO_GEN_PLAIN_KIND(ATTRIB_GEN_REAL, double)
void ATTRIB_GEN_REAL::save_fields(ENTITY_LIST&) const {
    write_real(value_);
}
void ATTRIB_GEN_REAL::restore_fields() {
    value_ = read_real();
}

VEXO_GEN_PLAIN_KIND(ATTRIB_GEN_POSITION, const KEPposition&)
void ATTRIB_GEN_POSITION::save_fields(ENTITY_LIST&) const {
    write_position(value_);
}
void ATTRIB_GEN_POSITION::restore_fields() {
    value_ = read_position();
}
// A stored position has to follow its owner when that is transformed. The backup comes first
// because the multiplication changes value_ in place, and the old coordinates could not be read
// afterwards.
void ATTRIB_GEN_POSITION::trans_owner_list(const KEPtransf& t, ENTITY_LIST&) {
    backup();
    value_ *= t;
}

// A kind whose value is an owned string.
#define VEXO_GEN_TEXT_KIND(THIS, CHAR)                                                         \
    THIS::THIS(ENTITY* owner, const char* name, const CHAR* value)                             \
        : ATTRIB_GEN_NAME(owner, name), value_(copy_text(value)) {}                            \
    THIS::~THIS() {                                                                            \
        vexo_delete_array(value_);                                                             \
    }                                                                                          \
    void THIS::set_value(const CHAR* value) {                                                  \
        backup();                                                                              \
        CHAR* replacement = copy_text(value);                                                  \
        vexo_delete_array(value_);                                                             \
        value_ = replacement;                                                                  \
    }                                                                                          \
    ATTRIB_GEN_NAME* THIS::duplicate_on(ENTITY* owner) const {                                 \
        return new THIS(owner, name(), value_);                                                \
    }                                                                                          \
    void THIS::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}                          \
    void THIS::copy_fields(ENTITY_LIST&, const THIS* from, pointer_map*, logical, SCAN_TYPE) { \
        value_ = copy_text(from->value_);                                                      \
    }                                                                                          \
    void THIS::fix_fields(ENTITY*[], SCAN_TYPE) {}                                             \
    void THIS::fixup_fields(THIS* rollback) const {                                            \
        rollback->value_ = copy_text(value_);                                                  \
    }

// The generated set_value copies the new text before it frees the old. That order lets a caller
// pass the attribute's own current text, or a pointer into it: with "abc" stored, passing that
// same pointer copies "abc" and only then releases the old array. A null value is stored as null.
VEXO_GEN_TEXT_KIND(ATTRIB_GEN_STRING, char)
void ATTRIB_GEN_STRING::save_fields(ENTITY_LIST&) const {
    write_string(value_);
}
void ATTRIB_GEN_STRING::restore_fields() {
    value_ = read_string();
}

VEXO_GEN_TEXT_KIND(ATTRIB_GEN_WSTRING, wchar_t)
void ATTRIB_GEN_WSTRING::save_fields(ENTITY_LIST&) const {
    write_wide_string(value_);
}
void ATTRIB_GEN_WSTRING::restore_fields() {
    value_ = read_wide_string();
}

// --- api -------------------------------------------------------------------------------------

namespace {
// Kind is named by the caller and Value is deduced from the argument. For text, Value is just a
// pointer; the characters are copied by the constructor of the kind.
template <class Kind, class Value>
outcome add_named(ENTITY* entity, const char* name, Value value) {
    return vexo_internal::api_call(true, [&] {
        // Must come before the is_deleted() test, which dereferences the entity.
        if (entity == nullptr || name == nullptr)
            sys_error(VEXO_ERR_ARGUMENT, "a named attribute needs an entity and a name");
        // A lost entity records no changes: an attribute hooked onto it could not be undone.
        if (entity->is_deleted())
            sys_error(VEXO_ERR_ENTITY_LOST);
        ATTRIB_GEN_NAME* existing = nullptr;
        api_find_named_attribute(entity, name, existing);
        // The match is by name alone, so adding the integer 5 under a name that holds the string
        // "red" loses the string attribute and leaves an integer one. Only the first match is
        // lost.
        if (existing != nullptr)
            existing->lose();
        // The pointer is not kept because the constructor hands the entity to ATTRIB as the owner.
        new Kind(entity, name, value);
    });
}
}  // namespace

// Overload resolution on the value picks the kind: 3 makes an integer attribute and 3.0 a real
// one.
outcome api_add_generic_named_attribute(ENTITY* entity, const char* name, int value) {
    return add_named<ATTRIB_GEN_INTEGER>(entity, name, value);
}
outcome api_add_generic_named_attribute(ENTITY* entity, const char* name, double value) {
    return add_named<ATTRIB_GEN_REAL>(entity, name, value);
}
outcome api_add_generic_named_attribute(ENTITY* entity, const char* name, const char* value) {
    return add_named<ATTRIB_GEN_STRING>(entity, name, value);
}
outcome api_add_generic_named_attribute(ENTITY* entity, const char* name, const wchar_t* value) {
    return add_named<ATTRIB_GEN_WSTRING>(entity, name, value);
}
outcome api_add_generic_named_attribute(ENTITY* entity, const char* name,
                                        const KEPposition& value) {
    return add_named<ATTRIB_GEN_POSITION>(entity, name, value);
}

// Finding nothing is no error: a null entity, a null name and an absent name all return a default
// outcome with found set to null. Callers must therefore test found, not the outcome.
outcome api_find_named_attribute(const ENTITY* entity, const char* name, ATTRIB_GEN_NAME*& found) {
    found = nullptr;
    if (entity == nullptr || name == nullptr)
        return outcome();
    for (ATTRIB* a = vexo_kernel_access::attributes_beyond_links(entity); a != nullptr;
         a = a->next()) {
        // Other attributes share the chain, and static_cast checks nothing at run time, so they
        // have to be skipped before the cast.
        if (!is_ATTRIB_GEN_NAME(a))
            continue;
        auto* named = static_cast<ATTRIB_GEN_NAME*>(a);
        // An attribute without a name never matches, and the test keeps null away from strcmp. The
        // comparison is exact, so "Size" does not find "size". When several share a name, the
        // first in the chain is returned.
        if (named->name() != nullptr && std::strcmp(named->name(), name) == 0) {
            found = named;
            break;
        }
    }
    return outcome();
}
