/*
 * An info record that adds a list of wide text fields to the common part. The list is filled
 * either from a roughness attribute, converting each multibyte field, or from a file. The free
 * functions wrap the record in its presence flag.
 */
#include "kepxpmi/kepxpmi_roughness_info.hxx"

#include "kepxpmi/att_kepxpmi_roughness.hxx"
#include "kepxpmi_info_owner.hxx"
#include "vexo/file.hxx"

namespace {
vexo_mmgr_guard roughness_info_mmgr_guard;
}  // namespace

KEPXPMI_ROUGHNESS_INFO::KEPXPMI_ROUGHNESS_INFO(KEPXPMI_DISPLAY_PROPERTIES* display_properties)
    : KEPXPMI_INFO(display_properties) {}

KEPXPMI_ROUGHNESS_INFO::KEPXPMI_ROUGHNESS_INFO(ATTRIB_KEPXPMI_ROUGHNESS* const attribute) {
    if (attribute == nullptr)
        return;
    // The list takes its length from the attribute, so each index below is the same in both.
    fields_.resize(attribute->get_field_count());
    for (int i = 0; i < fields_.count(); ++i) {
        wchar_t* wide = nullptr;
        ConvertToWideString(attribute->get_field_at(i), wide);
        fields_.set(i, wide);
        // The converted text is released after every set, so the list must hold a copy of it and
        // not the pointer.
        vexo_delete_array(wide);
    }
}

KEPXPMI_ROUGHNESS_INFO::KEPXPMI_ROUGHNESS_INFO(const KEPXPMI_ROUGHNESS_INFO& other,
                                               same_display_properties_t share)
    : KEPXPMI_INFO(other, share), fields_(other.fields_) {}

void KEPXPMI_ROUGHNESS_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(*this);
}

void KEPXPMI_ROUGHNESS_INFO::FixPointers(ENTITY* array[], SCAN_TYPE reason) {
    FixCommonPointers(array, reason);
}

// Record: the base's part, the field count, each field as a wide text ("" for an absent one).
// No version changes it.
void KEPXPMI_ROUGHNESS_INFO::Save(ENTITY_LIST& list) const {
    SaveCommon(list);
    // The count goes before the fields because Restore sizes its list from it.
    write_int(fields_.count());
    for (int i = 0; i < fields_.count(); ++i)
        SaveWideString(fields_.at(i));
}

void KEPXPMI_ROUGHNESS_INFO::Restore() {
    RestoreCommon();
    // When no count above zero is read, the loop is passed over and no text is read.
    fields_.resize(read_count_or_none());
    for (int i = 0; i < fields_.count(); ++i) {
        wchar_t* wide = nullptr;
        RestoreWideString(wide);
        fields_.set(i, wide);
        vexo_delete_array(wide);
    }
}

void SaveRoughnessInfo(KEPXPMI_ROUGHNESS_INFO* info, ENTITY_LIST& list) {
    kepxpmi_detail::save_info_record(info, list);
}

KEPXPMI_ROUGHNESS_INFO* RestoreRoughnessInfo() {
    return kepxpmi_detail::restore_info_record<KEPXPMI_ROUGHNESS_INFO>();
}
