#include "kepxpmi/att_kepxpmi_flagnote.hxx"

#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_flagnote_info.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"
#include "vexo/file.hxx"

using namespace kepxpmi_detail;

VEXO_DEFINE_ENTITY(ATTRIB_KEPXPMI_FLAGNOTE, ATTRIB_KEPXPMI, "falgnote", ATTRIB_KEPXPMI_subclasses)
VEXO_DEFINE_SAVABLE_FROM(ATTRIB_KEPXPMI_FLAGNOTE, KEPXPMI_FIRST_SAVED_VERSION)

ATTRIB_KEPXPMI_FLAGNOTE::ATTRIB_KEPXPMI_FLAGNOTE(ENTITY* owner, KEPXPMI_FLAGNOTE_INFO* info)
    : ATTRIB_KEPXPMI(owner), info_(info) {
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

ATTRIB_KEPXPMI_FLAGNOTE::~ATTRIB_KEPXPMI_FLAGNOTE() {
    delete info_;
}

const char* ATTRIB_KEPXPMI_FLAGNOTE::get_text() const {
    return info_ != nullptr ? info_->GetTextInChars() : nullptr;
}

const wchar_t* ATTRIB_KEPXPMI_FLAGNOTE::get_wtext() const {
    return info_ != nullptr ? info_->GetText() : nullptr;
}

KEPXPMI_DISPLAY_PROPERTIES* ATTRIB_KEPXPMI_FLAGNOTE::get_display_properties() const {
    const KEPXPMI_FLAGNOTE_INFO* info = built_info();
    return info != nullptr ? info->GetDisplayProperties() : nullptr;
}

// A note of a file before 1800, or of older code, has no info and keeps where it is shown in
// extended info on itself, which no save writes and no transform moves. It takes an info without
// text whose display properties are made from that extended info, once; a note without extended
// info stays without info, so that its record is what it was.
KEPXPMI_FLAGNOTE_INFO* ATTRIB_KEPXPMI_FLAGNOTE::built_info() const {
    if (info_ != nullptr)
        return info_;
    KEPXPMI_DISPLAY_PROPERTIES* display = DisplayPropertiesFromExtendedInfo(this, nullptr);
    if (display == nullptr)
        return nullptr;
    auto* self = const_cast<ATTRIB_KEPXPMI_FLAGNOTE*>(this);
    self->backup();
    self->info_ = new KEPXPMI_FLAGNOTE_INFO(nullptr, display);
    info_->ReferDisplayProperties(self);
    return info_;
}

void ATTRIB_KEPXPMI_FLAGNOTE::split_owner(ENTITY* new_piece) {
    backup();
    copy_owner(new_piece);
}

void ATTRIB_KEPXPMI_FLAGNOTE::merge_owner(ENTITY* other, logical delete_owner) {
    backup();
    if (delete_owner)
        move_to_survivor_without_one(other);
}

void ATTRIB_KEPXPMI_FLAGNOTE::trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) {
    if (KEPXPMI_DISPLAY_PROPERTIES* display_properties = get_display_properties())
        display_properties->apply_transform(t, done, 0, 1);
}

void ATTRIB_KEPXPMI_FLAGNOTE::copy_owner(ENTITY* owner_copy) {
    // A note made without an owner would belong to no one and never be released.
    if (owner_copy == nullptr)
        return;
    // The extended info of an older note stays with it: the copy is shown from an info made first.
    const KEPXPMI_FLAGNOTE_INFO* info = built_info();
    new ATTRIB_KEPXPMI_FLAGNOTE(owner_copy,
                                info != nullptr ? new KEPXPMI_FLAGNOTE_INFO(*info) : nullptr);
}

void ATTRIB_KEPXPMI_FLAGNOTE::reference_lost(ENTITY* target) {
    backup();
    if (info_ != nullptr)
        info_->DropDisplayProperties(target);
}

// Record: from version 1800 the info record behind its presence flag (made first from extended
// info on the note); before 1800 nothing after the attribute data.
void ATTRIB_KEPXPMI_FLAGNOTE::save_fields(ENTITY_LIST& list) const {
    if (get_save_version_number() >= KEPXPMI_INFO_RECORD_VERSION)
        SaveFlagNoteInfo(built_info(), list);
}

void ATTRIB_KEPXPMI_FLAGNOTE::restore_fields() {
    if (get_restore_version_number() >= KEPXPMI_INFO_RECORD_VERSION)
        info_ = RestoreFlagNoteInfo();
}

void ATTRIB_KEPXPMI_FLAGNOTE::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

// The copy's info gets display properties of its own (a clone), as every copy of a flag-note
// info does.
void ATTRIB_KEPXPMI_FLAGNOTE::copy_fields(ENTITY_LIST&, const ATTRIB_KEPXPMI_FLAGNOTE* from,
                                          pointer_map*, logical, SCAN_TYPE) {
    if (from->info_ != nullptr)
        info_ = new KEPXPMI_FLAGNOTE_INFO(*from->info_);
}

void ATTRIB_KEPXPMI_FLAGNOTE::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    if (info_ == nullptr)
        return;
    info_->FixPointers(array, reason);
    info_->ReferDisplayProperties(this);
}

// The roll-back copy names the same display properties: it records this state, which names
// them.
void ATTRIB_KEPXPMI_FLAGNOTE::fixup_fields(ATTRIB_KEPXPMI_FLAGNOTE* rollback) const {
    rollback->info_ = rollback_copy_of(info_);
}
