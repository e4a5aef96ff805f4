/*
 * Presents one heap-held text style record as an entity, so that it can be saved, copied and
 * rolled back with the model. The entity owns its record outright: the paths that duplicate an
 * entity clone the record through copy_of, and the destructor deletes it. A record is optional,
 * and the getters answer zero or null without one.
 */
#include "kepxpmi/kepxpmi_text_properties.hxx"

#include "vexo/file.hxx"

VEXO_DEFINE_ENTITY(KEPXPMI_TEXT_PROPERTIES, ENTITY, "text_properties", ENTITY_subclasses)
VEXO_DEFINE_DEBUG_LOOKUP(KEPXPMI_TEXT_PROPERTIES, "text_properties")
VEXO_DEFINE_FULL_SIZE(KEPXPMI_TEXT_PROPERTIES, ENTITY)
VEXO_DEFINE_SAVABLE_FROM(KEPXPMI_TEXT_PROPERTIES, 1600)
VEXO_DEFINE_LOST_WITH_LAST_REFERRER(KEPXPMI_TEXT_PROPERTIES)

namespace {
// Null in gives null out, so an entity without a record is copied to one without.
KEPXPMI_TEXT_PROPERTIES_INFO* copy_of(const KEPXPMI_TEXT_PROPERTIES_INFO* record) {
    return record != nullptr ? new KEPXPMI_TEXT_PROPERTIES_INFO(*record) : nullptr;
}
}  // namespace

// Takes ownership of the record, which has to come from new because the destructor deletes it.
KEPXPMI_TEXT_PROPERTIES::KEPXPMI_TEXT_PROPERTIES(KEPXPMI_TEXT_PROPERTIES_INFO* record)
    : record_(record) {}

KEPXPMI_TEXT_PROPERTIES::KEPXPMI_TEXT_PROPERTIES(const KEPXPMI_TEXT_PROPERTIES& other)
    : ENTITY(other), record_(copy_of(other.record_)) {}

KEPXPMI_TEXT_PROPERTIES::~KEPXPMI_TEXT_PROPERTIES() {
    delete record_;
}

int KEPXPMI_TEXT_PROPERTIES::get_font_type() const {
    return record_ != nullptr ? record_->GetFontType() : 0;
}
int KEPXPMI_TEXT_PROPERTIES::is_fixed_pitch() const {
    return record_ != nullptr ? record_->IsFixedPitch() : 0;
}
int KEPXPMI_TEXT_PROPERTIES::is_bold() const {
    return record_ != nullptr ? record_->IsBold() : 0;
}
int KEPXPMI_TEXT_PROPERTIES::is_italic() const {
    return record_ != nullptr ? record_->IsItalic() : 0;
}
int KEPXPMI_TEXT_PROPERTIES::is_underline() const {
    return record_ != nullptr ? record_->IsUnderline() : 0;
}
int KEPXPMI_TEXT_PROPERTIES::is_strike_through() const {
    return record_ != nullptr ? record_->IsStrikeThrough() : 0;
}
int KEPXPMI_TEXT_PROPERTIES::is_overline() const {
    return record_ != nullptr ? record_->IsOverline() : 0;
}
double KEPXPMI_TEXT_PROPERTIES::get_height() const {
    return record_ != nullptr ? record_->GetHeight() : 0.0;
}
double KEPXPMI_TEXT_PROPERTIES::get_ratio() const {
    return record_ != nullptr ? record_->GetRatio() : 0.0;
}
double KEPXPMI_TEXT_PROPERTIES::get_slant() const {
    return record_ != nullptr ? record_->GetSlant() : 0.0;
}
// Null here means that there is no record, so test the result before reading components from it.
const double* KEPXPMI_TEXT_PROPERTIES::get_color() const {
    return record_ != nullptr ? record_->GetColor() : nullptr;
}

void KEPXPMI_TEXT_PROPERTIES::save_fields(ENTITY_LIST&) const {
    // Called for a null record too: a 0 is then written, which restore_fields reads back as null.
    SaveTextPropertiesInfo(record_);
}

void KEPXPMI_TEXT_PROPERTIES::restore_fields() {
    record_ = RestoreTextPropertiesInfo();
}

// The record holds numbers and no entity pointers, so there is nothing to scan here or to fix in
// fix_fields.
void KEPXPMI_TEXT_PROPERTIES::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

void KEPXPMI_TEXT_PROPERTIES::copy_fields(ENTITY_LIST&, const KEPXPMI_TEXT_PROPERTIES* from,
                                          pointer_map*, logical, SCAN_TYPE) {
    record_ = copy_of(from->record_);
}

void KEPXPMI_TEXT_PROPERTIES::fix_fields(ENTITY*[], SCAN_TYPE) {}

void KEPXPMI_TEXT_PROPERTIES::fixup_fields(KEPXPMI_TEXT_PROPERTIES* rollback) const {
    // The roll-back entity gets a clone, since both entities delete their record when they go.
    rollback->record_ = copy_of(record_);
}
