#include "kepxpmi/kepxpmi_datum.hxx"

#include <algorithm>

#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"

using namespace kepxpmi_detail;

VEXO_DEFINE_ENTITY(KEPXPMI_DATUM, ENTITY, "datum", ENTITY_subclasses)
VEXO_DEFINE_DEBUG_LOOKUP(KEPXPMI_DATUM, "datum")
VEXO_DEFINE_FULL_SIZE(KEPXPMI_DATUM, ENTITY)
VEXO_DEFINE_SAVABLE_FROM(KEPXPMI_DATUM, KEPXPMI_FIRST_SAVED_VERSION)

KEPXPMI_DATUM::KEPXPMI_DATUM(const char* label, KEPXPMI_DATUM_INFO* info)
    : label_(copy_of(label)), info_(info) {
    if (label_ == nullptr && info_ != nullptr)
        ConvertToString(info_->GetLabel(), label_);
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

KEPXPMI_DATUM::KEPXPMI_DATUM(const KEPXPMI_DATUM& other)
    : ENTITY(other),
      count_(other.count_),
      label_(copy_of(other.label_)),
      info_(other.info_ != nullptr ? new KEPXPMI_DATUM_INFO(*other.info_) : nullptr) {
    allocate_datumtgt_list();
    for (int i = 0; i < count_; ++i) {
        targets_[i] = other.targets_[i];
        vexo_refer(this, targets_[i]);
    }
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

KEPXPMI_DATUM::~KEPXPMI_DATUM() {
    vexo_delete_array(targets_);
    vexo_delete_array(label_);
    delete info_;
}

KEPXPMI_DATUM_INFO* KEPXPMI_DATUM::built_info() const {
    return info_on_demand(this, const_cast<KEPXPMI_DATUM*>(this)->info_);
}

const wchar_t* KEPXPMI_DATUM::get_wlabel() const {
    const KEPXPMI_DATUM_INFO* info = built_info();
    return info != nullptr ? info->GetLabel() : nullptr;
}

KEPXPMI_DISPLAY_PROPERTIES* KEPXPMI_DATUM::get_display_properties() const {
    const KEPXPMI_DATUM_INFO* info = built_info();
    return info != nullptr ? info->GetDisplayProperties() : nullptr;
}

// The list holds exactly `count` slots while the count is above 0, and there is none otherwise.
int KEPXPMI_DATUM::allocate_datumtgt_list() {
    if (count_ <= 0)
        return 0;
    vexo_delete_array(targets_);
    targets_ = vexo_new_array<KEPXPMI_DATUMTGT*>(static_cast<std::size_t>(count_));
    return 1;
}

void KEPXPMI_DATUM::forget_targets() {
    for (int i = 0; i < count_; ++i)
        vexo_unrefer(this, targets_[i]);
    vexo_delete_array(targets_);
    targets_ = nullptr;
}

void KEPXPMI_DATUM::set_datumtgt_count(int count) {
    backup();
    forget_targets();
    count_ = count;
    allocate_datumtgt_list();
}

KEPXPMI_DATUMTGT* KEPXPMI_DATUM::get_datumtgt_at(int index) const {
    return index >= 0 && index < count_ ? targets_[index] : nullptr;
}

void KEPXPMI_DATUM::set_datumtgt_at(int index, KEPXPMI_DATUMTGT* target) {
    if (index < 0 || index >= count_)
        return;
    backup();
    vexo_unrefer(this, targets_[index]);
    targets_[index] = target;
    vexo_refer(this, target);
}

void KEPXPMI_DATUM::update_datumtgt_owners(ENTITY* old_owner, ENTITY* new_owner) {
    for (int i = 0; i < count_; ++i) {
        if (targets_[i] != nullptr && targets_[i]->get_geometry() == old_owner)
            targets_[i]->set_geometry(new_owner);
    }
}

KEPXPMI_DATUM* KEPXPMI_DATUM::make_owner_copy() {
    KEPXPMI_DISPLAY_PROPERTIES* display = CloneDisplayProperties(get_display_properties());
    auto* copy = new KEPXPMI_DATUM(label_, new KEPXPMI_DATUM_INFO(get_wlabel(), display));
    copy->set_datumtgt_count(count_);
    for (int i = 0; i < count_; ++i) {
        if (targets_[i] != nullptr)
            copy->set_datumtgt_at(i, targets_[i]->make_owner_copy(copy));
    }
    return copy;
}

int KEPXPMI_DATUM::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern,
                                   int negate) {
    if (done.lookup(this) >= 0)
        return 1;
    ENTITY::apply_transform(t, done, reset_pattern, negate);
    done.add(this);
    trans_attrib(this, t, done);
    if (info_ != nullptr && info_->GetDisplayProperties() != nullptr)
        info_->GetDisplayProperties()->apply_transform(t, done, reset_pattern, negate);
    for (int i = 0; i < count_; ++i) {
        if (targets_[i] != nullptr)
            targets_[i]->apply_transform(t, done, 0, 1);
    }
    return 1;
}

void KEPXPMI_DATUM::reference_lost(ENTITY* target) {
    backup();
    for (int i = 0; i < count_; ++i) {
        if (targets_[i] == target)
            targets_[i] = nullptr;
    }
    if (info_ != nullptr)
        info_->DropDisplayProperties(target);
}

// Record: target count, a reference per slot (an empty slot as $-1), then below 1800 the
// multibyte label ("" when absent), from 1800 the info behind its presence flag.
void KEPXPMI_DATUM::save_fields(ENTITY_LIST& list) const {
    write_int(std::max(count_, 0));
    for (int i = 0; i < count_; ++i)
        write_ptr(targets_[i], list);
    if (get_save_version_number() < KEPXPMI_INFO_RECORD_VERSION)
        write_string(label_);
    else
        SaveDatumInfo(built_info(), list);
}

void KEPXPMI_DATUM::restore_fields() {
    count_ = read_count();
    allocate_datumtgt_list();
    for (int i = 0; i < count_; ++i)
        targets_[i] = read_ptr_as<KEPXPMI_DATUMTGT>();
    if (get_restore_version_number() < KEPXPMI_INFO_RECORD_VERSION)
        label_ = read_string();
    else
        info_ = RestoreDatumInfo();
}

// The targets are copied and saved with their datum.
void KEPXPMI_DATUM::scan_fields(ENTITY_LIST& list, SCAN_TYPE, logical) const {
    // The list takes no null.
    for (int i = 0; i < count_; ++i)
        list.add(targets_[i]);
}

void KEPXPMI_DATUM::copy_fields(ENTITY_LIST& list, const KEPXPMI_DATUM* from, pointer_map*, logical,
                                SCAN_TYPE) {
    count_ = from->count_;
    allocate_datumtgt_list();
    for (int i = 0; i < count_; ++i)
        targets_[i] = vexo_copy_ref(list, from->targets_[i]);
    label_ = copy_of(from->label_);
    if (from->info_ != nullptr)
        info_ = new KEPXPMI_DATUM_INFO(*from->info_);
}

void KEPXPMI_DATUM::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    for (int i = 0; i < count_; ++i) {
        targets_[i] = read_array_as<KEPXPMI_DATUMTGT>(array, targets_[i]);
        vexo_refer(this, targets_[i]);
    }
    if (info_ != nullptr) {
        info_->FixPointers(array, reason);
        take_narrow_form(info_->GetLabel(), label_);
        info_->ReferDisplayProperties(this);
    }
}

// The backup names the same targets and display properties as the datum.
void KEPXPMI_DATUM::fixup_fields(KEPXPMI_DATUM* rollback) const {
    rollback->targets_ = nullptr;
    rollback->allocate_datumtgt_list();
    for (int i = 0; i < count_; ++i)
        rollback->targets_[i] = targets_[i];
    rollback->label_ = copy_of(label_);
    rollback->info_ = rollback_copy_of(info_);
}
