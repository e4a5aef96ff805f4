/*
 * Holds a named view (origin, target, two directions, angle and zoom) and reads and writes it as a
 * plain record within its owner's data. The object owns its copy of the name and frees it on
 * destruction. Saving and restoring are free functions that must keep the same field order, since
 * the record carries no field tags.
 */
#include "kepxpmi/kepxpmi_camera.hxx"

#include "kepxpmi/kepxpmi_info.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_directions.hxx"
#include "vexo/file.hxx"

namespace {
vexo_mmgr_guard camera_mmgr_guard;
// Stamp of the records this release makes.
constexpr int record_version = 3500;
}  // namespace

KEPXPMI_CAMERA::KEPXPMI_CAMERA(const wchar_t* name, const camera_type& type,
                               const KEPposition& origin, const KEPposition& target_position,
                               const KEPvector& view_direction,
                               const KEPvector& view_direction_normal, double view_angle,
                               double zoom)
    : version_(record_version),
      type_(type),
      view_angle_(view_angle),
      zoom_(zoom),
      origin_(origin),
      target_position_(target_position),
      view_direction_(view_direction),
      view_direction_normal_(view_direction_normal) {
    CopyWideString(name, name_);
}

KEPXPMI_CAMERA::KEPXPMI_CAMERA(const KEPXPMI_CAMERA& other)
    : VEXO_OBJECT(other),
      version_(other.version_),
      type_(other.type_),
      view_angle_(other.view_angle_),
      zoom_(other.zoom_),
      origin_(other.origin_),
      target_position_(other.target_position_),
      view_direction_(other.view_direction_),
      view_direction_normal_(other.view_direction_normal_) {
    CopyWideString(other.name_, name_);
}

KEPXPMI_CAMERA::~KEPXPMI_CAMERA() {
    vexo_delete_array(name_);
}

void KEPXPMI_CAMERA::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(*this);
}

// Without a name the caller's pointer is left untouched, so it should be set to null beforehand.
// The result is the camera's own storage, not a copy, and must not be freed.
void KEPXPMI_CAMERA::GetName(wchar_t*& name) const {
    if (name_ != nullptr)
        name = name_;
}

void KEPXPMI_CAMERA::apply_transform(const KEPtransf& t) {
    origin_ *= t;
    target_position_ *= t;
    // Directions go through turned() instead of the multiplication used for the two positions.
    view_direction_ = kepxpmi_detail::turned(view_direction_, t);
    view_direction_normal_ = kepxpmi_detail::turned(view_direction_normal_, t);
}

// Record: version (always this release's), name, type, view angle, zoom, origin, target
// position, view direction, view direction normal.
void SaveCamera(const KEPXPMI_CAMERA* camera) {
    // Nothing at all is written for a null camera, so the caller has to record its absence, as the
    // capture does with a flag.
    if (camera == nullptr)
        return;
    write_int(record_version);
    SaveWideString(camera->name_);
    write_int(camera->type_);
    write_real(camera->view_angle_);
    write_real(camera->zoom_);
    write_position(camera->origin_);
    write_position(camera->target_position_);
    write_vector(camera->view_direction_);
    write_vector(camera->view_direction_normal_);
}

KEPXPMI_CAMERA* RestoreCamera() {
    // Records older than the first saved version have a layout this reader does not know.
    if (read_int() < KEPXPMI_FIRST_SAVED_VERSION)
        return nullptr;
    // Declared ahead of error_begin() so that the cleanup given to error_end() can reach the name
    // if a later read fails.
    wchar_t* name = nullptr;
    RestoreWideString(name);
    KEPXPMI_CAMERA* camera = nullptr;
    error_begin();
    // Each field is read into its own local because C++ leaves the evaluation order of call
    // arguments open. The record also has angle and zoom before the origin, while the constructor
    // takes them last.
    const camera_type type = static_cast<camera_type>(read_int());
    const double view_angle = read_real();
    const double zoom = read_real();
    const KEPposition origin = read_position();
    const KEPposition target = read_position();
    const KEPvector direction = read_vector();
    const KEPvector normal = read_vector();
    camera = new KEPXPMI_CAMERA(name, type, origin, target, direction, normal, view_angle, zoom);
    error_end(vexo_delete_array(name));
    // The constructor made its own copy of the name, so the buffer read here is still this
    // function's to free.
    vexo_delete_array(name);
    return camera;
}
