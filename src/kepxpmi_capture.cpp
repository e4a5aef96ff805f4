#include "kepxpmi/kepxpmi_capture.hxx"

#include <string>

#include "kepxpmi/kepxpmi_camera.hxx"
#include "kepxpmi/kepxpmi_clippingplane.hxx"
#include "kepxpmi/kepxpmi_info.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"
#include "vexo/file.hxx"

using kepxpmi_detail::copy_of;

VEXO_DEFINE_ENTITY(KEPXPMI_CAPTURE, KEPCOLLECTION, "capture", KEPCOLLECTION_subclasses)
VEXO_DEFINE_SAVABLE_FROM(KEPXPMI_CAPTURE, KEPXPMI_CAPTURE_SAVED_VERSION)

namespace {
// Stamp of the captures this release makes.
constexpr int capture_version = 3500;

KEPXPMI_CAMERA* copy_of(const KEPXPMI_CAMERA* camera) {
    return camera != nullptr ? new KEPXPMI_CAMERA(*camera) : nullptr;
}

KEPXPMI_CLIPPINGPLANE* copy_of(const KEPXPMI_CLIPPINGPLANE* plane) {
    return plane != nullptr ? new KEPXPMI_CLIPPINGPLANE(*plane) : nullptr;
}

// A camera or plane record older than any this reader knows has a layout it cannot follow, so
// nothing after it in the capture's record can be found: the rest of the record is skipped.
void skip_unknown_layout(const char* what) {
    vexo_warn(std::string("a capture's ") + what +
              " record is older than version 1600; it and the rest of the capture's record are "
              "skipped");
    skip_rest_of_record();
}
}  // namespace

KEPXPMI_CAPTURE::KEPXPMI_CAPTURE(KEPXPMI_CAMERA* camera, KEPXPMI_CLIPPINGPLANE* clipping_plane,
                                 const wchar_t* hidden_text)
    : version_(capture_version),
      camera_(camera),
      clipping_plane_(clipping_plane),
      hidden_text_(copy_of(hidden_text)) {}

KEPXPMI_CAPTURE::KEPXPMI_CAPTURE(ENTITY_LIST& members)
    : KEPCOLLECTION(members), version_(capture_version) {}

KEPXPMI_CAPTURE::KEPXPMI_CAPTURE(ENTITY* member)
    : KEPCOLLECTION(member), version_(capture_version) {}

KEPXPMI_CAPTURE::KEPXPMI_CAPTURE(const KEPXPMI_CAPTURE& other)
    : KEPCOLLECTION(),
      version_(capture_version),
      camera_(copy_of(other.camera_)),
      clipping_plane_(copy_of(other.clipping_plane_)),
      hidden_text_(copy_of(other.hidden_text_)) {}

KEPXPMI_CAPTURE::~KEPXPMI_CAPTURE() {
    ReleaseMemory();
}

void KEPXPMI_CAPTURE::ReleaseMemory() {
    delete camera_;
    camera_ = nullptr;
    vexo_delete_array(hidden_text_);
    hidden_text_ = nullptr;
    delete clipping_plane_;
    clipping_plane_ = nullptr;
}

void KEPXPMI_CAPTURE::lose() {
    if (is_deleted())
        return;
    backup();
    ReleaseMemory();
    KEPCOLLECTION::lose();
}

int KEPXPMI_CAPTURE::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern,
                                     int negate) {
    if (!vexo_begin_transform(this, t, done, reset_pattern, negate))
        return 1;
    if (camera_ != nullptr)
        camera_->apply_transform(t);
    if (clipping_plane_ != nullptr)
        clipping_plane_->apply_transform(t);
    return 1;
}

void KEPXPMI_CAPTURE::full_size(SizeAccumulator& size, logical count_self) const {
    if (count_self)
        size += static_cast<std::size_t>(this->size());
    if (camera_ != nullptr)
        camera_->full_size(size, TRUE);
    if (clipping_plane_ != nullptr)
        clipping_plane_->full_size(size, TRUE);
    KEPCOLLECTION::full_size(size, FALSE);
}

// Record, after the collection's: a member count of an older layout (always 0: the members are
// the collection's), the version stamp, then three flags, each followed by its record when it
// is true: the hidden text, the camera, the clipping plane.
void KEPXPMI_CAPTURE::save_fields(ENTITY_LIST&) const {
    write_int(0);
    write_int(version_);
    write_logical(hidden_text_ != nullptr);
    if (hidden_text_ != nullptr)
        SaveWideString(hidden_text_);
    write_logical(camera_ != nullptr);
    SaveCamera(camera_);
    write_logical(clipping_plane_ != nullptr);
    if (clipping_plane_ != nullptr)
        SaveClippingPlane(clipping_plane_);
}

// A flag whose record is older than this reader knows leaves the capture without that object
// and without what the record holds after it.
void KEPXPMI_CAPTURE::restore_fields() {
    // Members of the older layout, which the collection's own record now holds: read and dropped.
    const int legacy_members = read_count_or_none();
    for (int i = 0; i < legacy_members; ++i)
        read_ptr();
    version_ = read_int();
    if (read_logical())
        RestoreWideString(hidden_text_);
    if (read_logical()) {
        camera_ = RestoreCamera();
        if (camera_ == nullptr) {
            skip_unknown_layout("camera");
            return;
        }
    }
    if (read_logical()) {
        clipping_plane_ = RestoreClippingPlane();
        if (clipping_plane_ == nullptr)
            skip_unknown_layout("clipping plane");
    }
}

void KEPXPMI_CAPTURE::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

void KEPXPMI_CAPTURE::copy_fields(ENTITY_LIST&, const KEPXPMI_CAPTURE* from, pointer_map*, logical,
                                  SCAN_TYPE) {
    version_ = from->version_;
    camera_ = copy_of(from->camera_);
    clipping_plane_ = copy_of(from->clipping_plane_);
    hidden_text_ = copy_of(from->hidden_text_);
}

void KEPXPMI_CAPTURE::fix_fields(ENTITY*[], SCAN_TYPE) {}

void KEPXPMI_CAPTURE::fixup_fields(KEPXPMI_CAPTURE* rollback) const {
    rollback->camera_ = copy_of(camera_);
    rollback->clipping_plane_ = copy_of(clipping_plane_);
    rollback->hidden_text_ = copy_of(hidden_text_);
}
