#include "kepxpmi/kepxpmi_display_properties_info.hxx"

#include <memory>

#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_leader_gen.hxx"
#include "kepxpmi/kepxpmi_text_properties.hxx"
#include "vexo/file.hxx"
#include "vexo/reference.hxx"

namespace {
vexo_mmgr_guard display_properties_info_mmgr_guard;
// Stamp of the records this release makes.
constexpr int record_version = 3500;

// A reference held between a restore or a copy and the fix pass, made an entity again.
template <class T>
T* resolve(ENTITY* array[], T* held, SCAN_TYPE reason) {
    if (reason == SCAN_COPY)
        return copy_counterpart_as(held);
    return read_array_as<T>(array, held);
}
}  // namespace

KEPXPMI_DISPLAY_PROPERTIES_INFO::KEPXPMI_DISPLAY_PROPERTIES_INFO() : version_(record_version) {}

KEPXPMI_DISPLAY_PROPERTIES_INFO::KEPXPMI_DISPLAY_PROPERTIES_INFO(
    KEPXPMI_DISPLAY_POSITION_INFO* position, const VOID_LIST& leaders,
    KEPXPMI_TEXT_PROPERTIES* text_properties)
    : version_(record_version),
      position_(position),
      leaders_(leaders),
      text_properties_(text_properties) {}

KEPXPMI_DISPLAY_PROPERTIES_INFO::KEPXPMI_DISPLAY_PROPERTIES_INFO(
    const KEPXPMI_DISPLAY_PROPERTIES_INFO& other)
    : version_(other.version_),
      owner_(other.owner_),
      position_(other.position_ != nullptr ? new KEPXPMI_DISPLAY_POSITION_INFO(*other.position_)
                                           : nullptr),
      leaders_(other.leaders_),
      text_properties_(other.text_properties_) {}

KEPXPMI_DISPLAY_PROPERTIES_INFO::~KEPXPMI_DISPLAY_PROPERTIES_INFO() {
    delete position_;
}

void KEPXPMI_DISPLAY_PROPERTIES_INFO::apply_transform(const KEPtransf& t) {
    if (position_ != nullptr)
        position_->apply_transform(t);
}

void KEPXPMI_DISPLAY_PROPERTIES_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(*this);
    if (position_ != nullptr)
        position_->full_size(size, TRUE);
}

void KEPXPMI_DISPLAY_PROPERTIES_INFO::FixPointers(ENTITY* array[], SCAN_TYPE reason) {
    owner_ = resolve(array, owner_, reason);
    // A reference to an entity that is no leader resolves to null, which the list does not
    // take: such an entry could be neither drawn nor transformed.
    VOID_LIST resolved;
    for (int i = 0; i < leaders_.count(); ++i)
        resolved.add(resolve(array, static_cast<KEPXPMI_LEADER_GEN*>(leaders_[i]), reason));
    leaders_ = resolved;
    text_properties_ = resolve(array, text_properties_, reason);
}

void KEPXPMI_DISPLAY_PROPERTIES_INFO::ReferTargets(ENTITY* referrer) const {
    for (int i = 0; i < leaders_.count(); ++i)
        vexo_refer(referrer, static_cast<KEPXPMI_LEADER_GEN*>(leaders_[i]));
    vexo_refer(referrer, text_properties_);
}

void KEPXPMI_DISPLAY_PROPERTIES_INFO::DropReference(const ENTITY* target) {
    VOID_LIST kept;
    for (int i = 0; i < leaders_.count(); ++i) {
        if (static_cast<const ENTITY*>(static_cast<KEPXPMI_LEADER_GEN*>(leaders_[i])) != target)
            kept.add(leaders_[i]);
    }
    leaders_ = kept;
    if (text_properties_ == target)
        text_properties_ = nullptr;
}

KEPposition KEPXPMI_DISPLAY_PROPERTIES_INFO::GetDisplayPoint() const {
    return position_ != nullptr ? position_->GetDisplayPoint() : KEPposition();
}

KEPvector KEPXPMI_DISPLAY_PROPERTIES_INFO::GetDisplayPlaneNormal() const {
    return position_ != nullptr ? position_->GetDisplayPlaneNormal() : KEPvector();
}

KEPvector KEPXPMI_DISPLAY_PROPERTIES_INFO::GetPrimaryDirection() const {
    return position_ != nullptr ? position_->GetPrimaryDirection() : KEPvector();
}

// Record: version stamp, owner, the position record behind its own presence flag, leader count,
// a reference per leader, text properties. No version changes it.
void KEPXPMI_DISPLAY_PROPERTIES_INFO::Save(ENTITY_LIST& list) const {
    write_int(version_);
    write_ptr(owner_, list);
    SaveDisplayPositionInfo(position_);
    write_int(leaders_.count());
    for (int i = 0; i < leaders_.count(); ++i)
        write_ptr(static_cast<KEPXPMI_LEADER_GEN*>(leaders_[i]), list);
    write_ptr(text_properties_, list);
}

void KEPXPMI_DISPLAY_PROPERTIES_INFO::RestoreData() {
    version_ = read_int();
    // The record belongs to the entity that holds it, whatever owner the file names: the
    // reference is read (and range-checked) but kept by no one, so it reaches nothing.
    read_ptr();
    position_ = RestoreDisplayPositionInfo();
    const int leader_count = read_count_or_none();
    for (int i = 0; i < leader_count; ++i)
        leaders_.add(read_ptr_as<KEPXPMI_LEADER_GEN>());
    text_properties_ = read_ptr_as<KEPXPMI_TEXT_PROPERTIES>();
}

void SaveDisplayPropertiesInfo(const KEPXPMI_DISPLAY_PROPERTIES_INFO* record, ENTITY_LIST& list) {
    write_int(record != nullptr ? 1 : 0);
    if (record != nullptr)
        record->Save(list);
}

KEPXPMI_DISPLAY_PROPERTIES_INFO* RestoreDisplayPropertiesInfo() {
    if (read_int() != 1)
        return nullptr;
    // Held by the guard until it is read whole, so that a damaged file leaks nothing.
    std::unique_ptr<KEPXPMI_DISPLAY_PROPERTIES_INFO> record(new KEPXPMI_DISPLAY_PROPERTIES_INFO());
    record->RestoreData();
    return record.release();
}
