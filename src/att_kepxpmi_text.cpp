#include "kepxpmi/att_kepxpmi_text.hxx"

#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_text_info.hxx"
#include "kepxpmi/kepxpmi_text_properties.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"
#include "vexo/file.hxx"
#include "vexo/reference.hxx"

using namespace kepxpmi_detail;

VEXO_DEFINE_ENTITY(ATTRIB_KEPXPMI_TEXT, ATTRIB_KEPXPMI, "text", ATTRIB_KEPXPMI_subclasses)
VEXO_DEFINE_SAVABLE_FROM(ATTRIB_KEPXPMI_TEXT, KEPXPMI_FIRST_SAVED_VERSION)

namespace {
// The font types that have names, and so that the older record carries.
constexpr int first_font_type = 1;
constexpr int last_font_type = 9;
// The older reader took only these as font types, any other value as the first.
constexpr int last_font_type_read = 8;

const char* const font_type_names[] = {"Simplex",   "Din",     "Military",  "ISO",      "Lightline",
                                       "IGES_1001", "Century", "IGES_1002", "IGES_1003"};
}  // namespace

const char* text_font_type_name(int font_type) {
    if (font_type < first_font_type || font_type > last_font_type)
        return "";
    return font_type_names[font_type - first_font_type];
}

ATTRIB_KEPXPMI_TEXT::ATTRIB_KEPXPMI_TEXT(ENTITY* owner, const char* text, KEPXPMI_TEXT_INFO* info)
    : ATTRIB_KEPXPMI(owner), text_(copy_of(text)) {
    set_info(info);
    if (text_ == nullptr && info_ != nullptr)
        ConvertToString(info_->GetText(), text_);
}

ATTRIB_KEPXPMI_TEXT::~ATTRIB_KEPXPMI_TEXT() {
    vexo_delete_array(text_);
    delete info_;
}

void ATTRIB_KEPXPMI_TEXT::set_info(KEPXPMI_TEXT_INFO* info) {
    if (info_ != nullptr)
        vexo_unrefer(this, info_->GetDisplayProperties());
    delete info_;
    info_ = info;
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

const wchar_t* ATTRIB_KEPXPMI_TEXT::get_wtext() const {
    PopulatePMITextInfo();
    return info_->GetText();
}

KEPXPMI_DISPLAY_PROPERTIES* ATTRIB_KEPXPMI_TEXT::get_display_properties() const {
    PopulatePMITextInfo();
    return info_->GetDisplayProperties();
}

void ATTRIB_KEPXPMI_TEXT::set_style(const KEPXPMI_TEXT_STYLE& style) {
    backup();
    style_ = style;
}

// The info is made from the older form; display properties that the builder makes from extended
// info on the note take text properties of the note's style.
void ATTRIB_KEPXPMI_TEXT::PopulatePMITextInfo() const {
    if (info_ != nullptr)
        return;
    auto* text_properties = new KEPXPMI_TEXT_PROPERTIES(new KEPXPMI_TEXT_PROPERTIES_INFO(
        style_.font_type, style_.fixed_pitch, style_.bold, style_.italic, style_.underline,
        style_.strike_through, style_.overline, style_.ratio, style_.slant, style_.height,
        style_.color));
    info_on_demand(this, const_cast<ATTRIB_KEPXPMI_TEXT*>(this)->info_, text_properties);
    // Without extended info the builder makes no display properties to hold them.
    if (!vexo_is_referred(text_properties))
        text_properties->lose();
}

void ATTRIB_KEPXPMI_TEXT::Copy(ENTITY* new_owner) const {
    // A note made without an owner would belong to no one and never be released.
    if (new_owner == nullptr)
        return;
    CopyNonOwnerDataTo(*new ATTRIB_KEPXPMI_TEXT(new_owner));
}

// The multibyte text is not given to the target, so an older note makes its info first: the
// target would otherwise have no text at all.
void ATTRIB_KEPXPMI_TEXT::CopyNonOwnerDataTo(ATTRIB_KEPXPMI_TEXT& target) const {
    PopulatePMITextInfo();
    target.backup();
    target.style_ = style_;
    target.set_info(info_ != nullptr ? new KEPXPMI_TEXT_INFO(*info_) : nullptr);
}

void ATTRIB_KEPXPMI_TEXT::debug_ent(FILE* fp) const {
    ATTRIB_KEPXPMI::debug_ent(fp);
    if (fp == nullptr)
        return;
    debug_string("text", text_, fp);
    debug_string("text font type :", text_font_type_name(style_.font_type), fp);
}

void ATTRIB_KEPXPMI_TEXT::split_owner(ENTITY* new_piece) {
    backup();
    Copy(new_piece);
}

void ATTRIB_KEPXPMI_TEXT::merge_owner(ENTITY* other, logical delete_owner) {
    backup();
    if (delete_owner)
        move_to_survivor_without_one(other);
}

void ATTRIB_KEPXPMI_TEXT::trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) {
    if (KEPXPMI_DISPLAY_PROPERTIES* display_properties = get_display_properties())
        display_properties->apply_transform(t, done, 0, 1);
}

void ATTRIB_KEPXPMI_TEXT::copy_owner(ENTITY* owner_copy) {
    Copy(owner_copy);
}

void ATTRIB_KEPXPMI_TEXT::reference_lost(ENTITY* target) {
    backup();
    if (info_ != nullptr)
        info_->DropDisplayProperties(target);
}

// Record from version 1800: the info record behind its presence flag (made first when there is
// none). Before 1800: the multibyte text, the font type (0 for one without a name), the six
// style flags, ratio, slant, height and the colour.
void ATTRIB_KEPXPMI_TEXT::save_fields(ENTITY_LIST& list) const {
    if (get_save_version_number() >= KEPXPMI_INFO_RECORD_VERSION) {
        PopulatePMITextInfo();
        SaveTextInfo(info_, list);
        return;
    }
    write_string(text_);
    const int font_type = style_.font_type;
    write_int(font_type >= first_font_type && font_type <= last_font_type ? font_type : 0);
    write_int(style_.fixed_pitch);
    write_int(style_.bold);
    write_int(style_.italic);
    write_int(style_.underline);
    write_int(style_.strike_through);
    write_int(style_.overline);
    write_real(style_.ratio);
    write_real(style_.slant);
    write_real(style_.height);
    for (double c : style_.color)
        write_real(c);
}

// The older reader took a font type above 8 or below 0 as the first, so a 9 written before
// 1800 reads back as 1; the multibyte text of a newer record is made in fix_fields.
void ATTRIB_KEPXPMI_TEXT::restore_fields() {
    if (get_restore_version_number() >= KEPXPMI_INFO_RECORD_VERSION) {
        info_ = RestoreTextInfo();
        return;
    }
    text_ = read_string();
    const int font_type = read_int();
    style_.font_type =
        font_type < 0 || font_type > last_font_type_read ? first_font_type : font_type;
    style_.fixed_pitch = read_int();
    style_.bold = read_int();
    style_.italic = read_int();
    style_.underline = read_int();
    style_.strike_through = read_int();
    style_.overline = read_int();
    style_.ratio = read_real();
    style_.slant = read_real();
    style_.height = read_real();
    for (double& c : style_.color)
        c = read_real();
}

void ATTRIB_KEPXPMI_TEXT::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

// The copy's info gets display properties of its own (a clone), as every copy of a text info
// does.
void ATTRIB_KEPXPMI_TEXT::copy_fields(ENTITY_LIST&, const ATTRIB_KEPXPMI_TEXT* from, pointer_map*,
                                      logical, SCAN_TYPE) {
    text_ = copy_of(from->text_);
    style_ = from->style_;
    if (from->info_ != nullptr)
        info_ = new KEPXPMI_TEXT_INFO(*from->info_);
}

void ATTRIB_KEPXPMI_TEXT::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    if (info_ == nullptr)
        return;
    info_->FixPointers(array, reason);
    info_->ReferDisplayProperties(this);
    if (text_ == nullptr)
        ConvertToString(info_->GetText(), text_);
}

// The roll-back copy names the same display properties: it records this state, which names
// them.
void ATTRIB_KEPXPMI_TEXT::fixup_fields(ATTRIB_KEPXPMI_TEXT* rollback) const {
    rollback->text_ = copy_of(text_);
    rollback->info_ = rollback_copy_of(info_);
}
