/*
 * Keeps where and how something is displayed, as a point, a plane normal and a primary direction
 * under a version stamp, and moves, saves and restores them together. SaveDisplayPositionInfo and
 * RestoreDisplayPositionInfo put a presence flag in front of the record, so that an absent one can
 * be stored too.
 */
#include "kepxpmi/kepxpmi_display_position_info.hxx"

#include <memory>

#include "vexo/file.hxx"

namespace {
vexo_mmgr_guard display_position_info_mmgr_guard;
// Stamp of the records this release makes.
constexpr int record_version = 3500;
}  // namespace

KEPXPMI_DISPLAY_POSITION_INFO::KEPXPMI_DISPLAY_POSITION_INFO() = default;

KEPXPMI_DISPLAY_POSITION_INFO::KEPXPMI_DISPLAY_POSITION_INFO(const KEPposition& display_point,
                                                             const KEPvector& display_plane_normal,
                                                             const KEPvector& primary_direction)
    : version_(record_version),
      display_point_(display_point),
      display_plane_normal_(display_plane_normal),
      primary_direction_(primary_direction) {}

KEPXPMI_DISPLAY_POSITION_INFO::KEPXPMI_DISPLAY_POSITION_INFO(
    const KEPXPMI_DISPLAY_POSITION_INFO& other) = default;
KEPXPMI_DISPLAY_POSITION_INFO& KEPXPMI_DISPLAY_POSITION_INFO::operator=(
    const KEPXPMI_DISPLAY_POSITION_INFO& other) = default;
KEPXPMI_DISPLAY_POSITION_INFO::~KEPXPMI_DISPLAY_POSITION_INFO() = default;

void KEPXPMI_DISPLAY_POSITION_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(*this);
}

void KEPXPMI_DISPLAY_POSITION_INFO::apply_transform(const KEPtransf& t) {
    display_point_ *= t;
    display_plane_normal_ *= t;
    primary_direction_ *= t;
    // The transform's scale stretches vectors as well, so both are brought back to unit length:
    // under a scaling of 2 the normal (0, 0, 1) becomes (0, 0, 2), then (0, 0, 1) again. A vector
    // stored with another length comes out with length 1.
    display_plane_normal_ = normalise(display_plane_normal_);
    primary_direction_ = normalise(primary_direction_);
}

// Record: version stamp, display point, display plane normal, primary direction. No version
// changes it.
void KEPXPMI_DISPLAY_POSITION_INFO::Save() const {
    write_int(version_);
    write_position(display_point_);
    write_vector(display_plane_normal_);
    write_vector(primary_direction_);
}

void KEPXPMI_DISPLAY_POSITION_INFO::Restore() {
    // The file's stamp replaces the one in the object, so a later Save writes that number back
    // rather than 3500.
    version_ = read_int();
    display_point_ = read_position();
    display_plane_normal_ = read_vector();
    primary_direction_ = read_vector();
}

void SaveDisplayPositionInfo(const KEPXPMI_DISPLAY_POSITION_INFO* record) {
    write_int(record != nullptr ? 1 : 0);
    if (record != nullptr)
        record->Save();
}

KEPXPMI_DISPLAY_POSITION_INFO* RestoreDisplayPositionInfo() {
    // A flag other than 1 means no record, and nothing further is read. Otherwise the caller
    // receives a new object and owns it.
    if (read_int() != 1)
        return nullptr;
    // Held by the guard until it is read whole, so that a damaged file leaks nothing.
    std::unique_ptr<KEPXPMI_DISPLAY_POSITION_INFO> record(new KEPXPMI_DISPLAY_POSITION_INFO());
    record->Restore();
    return record.release();
}
