#pragma once

// What every PMI entity that keeps an info record does with it: build it on demand, move its
// display properties with the owner, give a roll-back copy a record of its own, and write and
// read it behind its presence flag; and the texts such entities keep. Internal to the library.

#include <cwchar>
#include <memory>

#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_info.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "vexo/file.hxx"
#include "vexo/memory.hxx"
#include "vexo/reference.hxx"

namespace kepxpmi_detail {

// The owner's record, made by the info builder when there is none yet. Making it changes the
// owner, which is recorded for roll-back first; the owner then names the display properties
// that the builder may have made for the record. Asked of const accessors and of save, which
// build what an older file left out. The text properties, when given, go to those display
// properties.
template <class Info>
Info* info_on_demand(const ENTITY* owner, Info*& info,
                     KEPXPMI_TEXT_PROPERTIES* text_properties = nullptr) {
    if (info == nullptr) {
        ENTITY* self = const_cast<ENTITY*>(owner);
        self->backup();
        KEPXPMI_INFO* made = nullptr;
        BuildPMIInfo(self, text_properties, made);
        // The builder makes the record of the owner's class.
        info = static_cast<Info*>(made);
        if (info != nullptr)
            info->ReferDisplayProperties(self);
    }
    return info;
}

// Whether a transform of the owner makes its record first, once per list: an older object has
// none and is shown where its extended info says, which no transform moves; the display
// properties made from it then move with the object.
inline bool record_made_before_transform(const ENTITY* owner, const KEPXPMI_INFO* info,
                                         const ENTITY_LIST& done) {
    return info == nullptr && done.lookup(owner) < 0 &&
           find_attrib(owner, ATTRIB_KEPXPMI_TYPE, KEPXPMI_EXTENDED_INFO_TYPE) != nullptr;
}

// What a transform of the owner does first: once per list, the owner is recorded, joins the
// list, tells its attributes and moves its display properties (no record is built for this).
// False when the list holds the owner already.
inline bool begin_transform(ENTITY* owner, const KEPXPMI_INFO* info, const KEPtransf& t,
                            ENTITY_LIST& done, int reset_pattern, int negate) {
    if (!vexo_begin_transform(owner, t, done, reset_pattern, negate))
        return false;
    if (info != nullptr && info->GetDisplayProperties() != nullptr)
        info->GetDisplayProperties()->apply_transform(t, done, reset_pattern, negate);
    return true;
}

// begin_transform for an owner that holds no geometry of its own (a datum, a frame, a datum
// reference): one that shows nothing and carries no attributes has nothing of its own to move,
// and is passed by unrecorded. Most models' datums, frames and references show nothing, and a
// rigid motion of a part then records none of them. True when what the owner holds is to be
// transformed next: the owner was begun or passed by; false when the list holds it already.
inline bool begin_transform_if_shown(ENTITY* owner, const KEPXPMI_INFO* info, const KEPtransf& t,
                                     ENTITY_LIST& done, int reset_pattern, int negate) {
    const bool shown = info != nullptr && info->GetDisplayProperties() != nullptr;
    if (!shown && first_attrib_beyond_links(owner) == nullptr)
        return true;
    return begin_transform(owner, info, t, done, reset_pattern, negate);
}

// The display properties of a record's copy: a clone of the source's, made once per kernel copy
// or split, so that copies of records that shared display properties share one clone, as their
// sources did. Outside those every call makes a clone of its own.
inline KEPXPMI_DISPLAY_PROPERTIES* clone_for_copy(KEPXPMI_DISPLAY_PROPERTIES* source) {
    if (ENTITY* made = copy_made_for(source))
        return static_cast<KEPXPMI_DISPLAY_PROPERTIES*>(made);
    KEPXPMI_DISPLAY_PROPERTIES* clone = CloneDisplayProperties(source);
    note_copy_made_for(source, clone);
    return clone;
}

// The record of the owner's roll-back copy: its own texts, the same display properties.
template <class Info>
Info* rollback_copy_of(const Info* info) {
    return info != nullptr ? new Info(*info, same_display_properties) : nullptr;
}

// The record behind its presence flag: 0 alone for none, else 1 and the record.
template <class Info>
void save_info_record(const Info* info, ENTITY_LIST& list) {
    write_int(info != nullptr ? 1 : 0);
    if (info != nullptr)
        info->Save(list);
}

// A new record, or null when the flag read is anything but 1 (nothing more is read then). Held
// by the guard until it is read whole, so that a damaged file leaks nothing.
template <class Info>
Info* restore_info_record() {
    if (read_int() != 1)
        return nullptr;
    std::unique_ptr<Info> info(new Info());
    info->Restore();
    return info.release();
}

// A multibyte text made again from its wide form, from a record of version 1800 or later. The
// text is left as it was when there is no wide form, and absent when the locale cannot
// represent it.
inline void take_narrow_form(const wchar_t* wide, char*& text) {
    if (wide == nullptr)
        return;
    vexo_delete_array(text);
    text = nullptr;
    if (*wide == L'\0')
        text = vexo_shared_empty_text();
    else
        ConvertToString(wide, text);
}

// A copy of a text that the owner keeps (null for null). An empty text is the shared one: most
// of a restored model's narrow forms are empty, and each would be a block of its own, in the
// model and in every copy and roll-back copy of it.
inline char* copy_of(const char* text) {
    if (text != nullptr && *text == '\0')
        return vexo_shared_empty_text();
    char* copy = nullptr;
    CopyString(text, copy);
    return copy;
}

inline wchar_t* copy_of(const wchar_t* text) {
    if (text != nullptr && *text == L'\0')
        return vexo_shared_empty_wide_text();
    wchar_t* copy = nullptr;
    CopyWideString(text, copy);
    return copy;
}

// Replaces an owned text by a copy of another; null leaves it unchanged.
template <class Char>
void replace_text(const Char* source, Char*& text) {
    if (source == nullptr)
        return;
    Char* copy = copy_of(source);
    vexo_delete_array(text);
    text = copy;
}

// A wide text read from the file in place of the one held.
inline void restore_wide_text(wchar_t*& text) {
    vexo_delete_array(text);
    text = nullptr;
    RestoreWideString(text);
}

}  // namespace kepxpmi_detail
