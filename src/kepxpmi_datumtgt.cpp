#include "kepxpmi/kepxpmi_datumtgt.hxx"

#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"
#include "vexo/collection.hxx"
#include "vexo/model.hxx"
#include "vexo/reference.hxx"

using namespace kepxpmi_detail;

VEXO_DEFINE_ENTITY(KEPXPMI_DATUMTGT, ENTITY, "datum_target", ENTITY_subclasses)
VEXO_DEFINE_DEBUG_LOOKUP(KEPXPMI_DATUMTGT, "datum_target")
VEXO_DEFINE_FULL_SIZE(KEPXPMI_DATUMTGT, ENTITY)
VEXO_DEFINE_SAVABLE_FROM(KEPXPMI_DATUMTGT, KEPXPMI_FIRST_SAVED_VERSION)

namespace {
// A stored target type outside 0 .. 7 reads as 0.
constexpr int last_datum_target_type = 7;
}  // namespace

KEPXPMI_DATUMTGT::KEPXPMI_DATUMTGT(ENTITY* geometry, KEPXPMI_DATUM* datum, datum_target_type type,
                                   APOINT* position1, APOINT* position2, const char* name,
                                   const char* note, KEPXPMI_DATUMTGT_INFO* info)
    : type_(type),
      geometry_(geometry),
      position1_(position1),
      position2_(position2),
      name_(copy_of(name)),
      note_(copy_of(note)),
      datum_(datum),
      info_(info) {
    if (info_ != nullptr) {
        if (name_ == nullptr)
            ConvertToString(info_->GetName(), name_);
        if (note_ == nullptr)
            ConvertToString(info_->GetNote(), note_);
    }
    // One use of each point, however many of the two positions it fills.
    if (position1_ != nullptr)
        position1_->add_owner(this, TRUE);
    if (position2_ != nullptr && position2_ != position1_)
        position2_->add_owner(this, TRUE);
    refer_to_all();
}

KEPXPMI_DATUMTGT::KEPXPMI_DATUMTGT(const KEPXPMI_DATUMTGT& other)
    : ENTITY(other),
      type_(other.type_),
      geometry_(other.geometry_),
      position1_(other.position1_),
      position2_(other.position2_),
      name_(copy_of(other.name_)),
      note_(copy_of(other.note_)),
      datum_(other.datum_),
      info_(other.info_ != nullptr ? new KEPXPMI_DATUMTGT_INFO(*other.info_) : nullptr) {
    refer_to_all();
}

KEPXPMI_DATUMTGT::~KEPXPMI_DATUMTGT() {
    vexo_delete_array(name_);
    vexo_delete_array(note_);
    delete info_;
}

void KEPXPMI_DATUMTGT::refer_to_all() {
    vexo_refer(this, geometry_);
    vexo_refer(this, position1_);
    vexo_refer(this, position2_);
    vexo_refer(this, datum_);
    if (info_ != nullptr)
        info_->ReferDisplayProperties(this);
}

KEPXPMI_DATUMTGT_INFO* KEPXPMI_DATUMTGT::built_info() const {
    return info_on_demand(this, const_cast<KEPXPMI_DATUMTGT*>(this)->info_);
}

const wchar_t* KEPXPMI_DATUMTGT::get_wname() const {
    const KEPXPMI_DATUMTGT_INFO* info = built_info();
    return info != nullptr ? info->GetName() : nullptr;
}

const wchar_t* KEPXPMI_DATUMTGT::get_wnote() const {
    const KEPXPMI_DATUMTGT_INFO* info = built_info();
    return info != nullptr ? info->GetNote() : nullptr;
}

KEPXPMI_DISPLAY_PROPERTIES* KEPXPMI_DATUMTGT::get_display_properties() const {
    const KEPXPMI_DATUMTGT_INFO* info = built_info();
    return info != nullptr ? info->GetDisplayProperties() : nullptr;
}

void KEPXPMI_DATUMTGT::SetOwner(KEPXPMI_DATUM* datum) {
    backup();
    vexo_unrefer(this, datum_);
    datum_ = datum;
    vexo_refer(this, datum_);
}

void KEPXPMI_DATUMTGT::set_geometry(ENTITY* geometry) {
    backup();
    ENTITY* const own_geometry = owns_geometry_ && geometry != geometry_ ? geometry_ : nullptr;
    if (own_geometry != nullptr)
        owns_geometry_ = false;
    vexo_unrefer(this, geometry_);
    geometry_ = geometry;
    vexo_refer(this, geometry_);
    // A collection made for the target that it no longer stands on would be held by no one.
    if (own_geometry != nullptr && !own_geometry->is_deleted() && !vexo_is_referred(own_geometry))
        own_geometry->lose();
}

KEPXPMI_DATUMTGT* KEPXPMI_DATUMTGT::make_owner_copy(KEPXPMI_DATUM* datum) {
    ENTITY* geometry = is_KEPCOLLECTION(geometry_) ? new KEPCOLLECTION(geometry_) : geometry_;
    APOINT* position1 = position1_ != nullptr ? new APOINT(position1_->coords()) : nullptr;
    APOINT* position2 = position2_ != nullptr ? new APOINT(position2_->coords()) : nullptr;
    const wchar_t* wide_name = get_wname();
    const wchar_t* wide_note = get_wnote();
    KEPXPMI_DISPLAY_PROPERTIES* display = clone_for_copy(get_display_properties());
    auto* copy = new KEPXPMI_DATUMTGT(geometry, datum, type_, position1, position2, name_, note_,
                                      new KEPXPMI_DATUMTGT_INFO(wide_name, wide_note, display));
    copy->owns_geometry_ = geometry != geometry_;
    return copy;
}

void KEPXPMI_DATUMTGT::lose() {
    if (is_deleted())
        return;
    backup();
    // A point lost here is dropped from the positions before the second is looked at.
    APOINT* const first = position1_;
    APOINT* const second = position2_;
    if (first != nullptr)
        first->remove_owner(this, TRUE, TRUE);
    if (second != nullptr && second != first)
        second->remove_owner(this, TRUE, TRUE);
    ENTITY* const own_geometry = owns_geometry_ ? geometry_ : nullptr;
    ENTITY::lose();
    // Something the application made may have come to name it since; then it stays.
    if (own_geometry != nullptr && !own_geometry->is_deleted() && !vexo_is_referred(own_geometry))
        own_geometry->lose();
}

int KEPXPMI_DATUMTGT::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern,
                                      int negate) {
    if (record_made_before_transform(this, info_, done))
        built_info();
    begin_transform(this, info_, t, done, reset_pattern, negate);
    return 1;
}

void KEPXPMI_DATUMTGT::reference_lost(ENTITY* target) {
    backup();
    if (geometry_ == target)
        geometry_ = nullptr;
    if (position1_ == target)
        position1_ = nullptr;
    if (position2_ == target)
        position2_ = nullptr;
    if (datum_ == target)
        datum_ = nullptr;
    if (info_ != nullptr)
        info_->DropDisplayProperties(target);
}

// Record: type, geometry, position 1, position 2, then below 1800 the multibyte name and note
// ("" when absent), from 1800 the info behind its presence flag; last the datum.
void KEPXPMI_DATUMTGT::save_fields(ENTITY_LIST& list) const {
    write_int(type_);
    write_ptr(geometry_, list);
    write_ptr(position1_, list);
    write_ptr(position2_, list);
    if (get_save_version_number() < KEPXPMI_INFO_RECORD_VERSION) {
        write_string(name_);
        write_string(note_);
    } else {
        SaveDatumTgtInfo(built_info(), list);
    }
    write_ptr(datum_, list);
}

void KEPXPMI_DATUMTGT::restore_fields() {
    const int type = read_int();
    type_ = static_cast<datum_target_type>(type >= 0 && type <= last_datum_target_type ? type : 0);
    geometry_ = read_ptr();
    position1_ = read_ptr_as<APOINT>();
    position2_ = read_ptr_as<APOINT>();
    if (get_restore_version_number() < KEPXPMI_INFO_RECORD_VERSION) {
        name_ = read_string();
        note_ = read_string();
    } else {
        info_ = RestoreDatumTgtInfo();
    }
    datum_ = read_ptr_as<KEPXPMI_DATUM>();
}

// The positions are copied and saved with the target; so are its geometry and datum, except
// for a scan that deletes.
void KEPXPMI_DATUMTGT::scan_fields(ENTITY_LIST& list, SCAN_TYPE reason, logical) const {
    // The list takes no null.
    if (reason != SCAN_DELETE) {
        list.add(geometry_);
        list.add(datum_);
    }
    list.add(position1_);
    list.add(position2_);
}

void KEPXPMI_DATUMTGT::copy_fields(ENTITY_LIST& list, const KEPXPMI_DATUMTGT* from, pointer_map*,
                                   logical, SCAN_TYPE) {
    type_ = from->type_;
    // The geometry is copied along (it is scanned), so the copy of a collection made for the
    // source is the copy's own in turn.
    owns_geometry_ = from->owns_geometry_;
    geometry_ = vexo_copy_ref(list, from->geometry_);
    position1_ = vexo_copy_ref(list, from->position1_);
    position2_ = vexo_copy_ref(list, from->position2_);
    name_ = copy_of(from->name_);
    note_ = copy_of(from->note_);
    datum_ = vexo_copy_ref(list, from->datum_);
    // The copy is placed, moved and lost apart from its source, so it shows itself through
    // display properties of its own, as a copied datum does; the info's copy would share them.
    if (from->info_ != nullptr)
        info_ = new KEPXPMI_DATUMTGT_INFO(from->info_->GetName(), from->info_->GetNote(),
                                          clone_for_copy(from->info_->GetDisplayProperties()));
}

// The positions' own records list the target among their owners, so it does not register
// with them again here.
void KEPXPMI_DATUMTGT::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    geometry_ = read_array(array, geometry_);
    position1_ = read_array_as<APOINT>(array, position1_);
    position2_ = read_array_as<APOINT>(array, position2_);
    datum_ = read_array_as<KEPXPMI_DATUM>(array, datum_);
    if (info_ != nullptr) {
        info_->FixPointers(array, reason);
        take_narrow_form(info_->GetName(), name_);
        take_narrow_form(info_->GetNote(), note_);
        if (name_ == nullptr)
            name_ = copy_of("");
        if (note_ == nullptr)
            note_ = copy_of("");
    }
    refer_to_all();
}

// The backup names the same geometry, positions, datum and display properties.
void KEPXPMI_DATUMTGT::fixup_fields(KEPXPMI_DATUMTGT* rollback) const {
    rollback->name_ = copy_of(name_);
    rollback->note_ = copy_of(note_);
    rollback->info_ = rollback_copy_of(info_);
}
