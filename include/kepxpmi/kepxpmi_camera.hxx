#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "vexo/entity.hxx"
#include "vexo/values.hxx"

// How a captured view projects. The value is stored, saved and restored as a number; a file may
// hold any other number, which is kept as it is.
enum camera_type : int {
    CAMERA_PERSPECTIVE = 0,
    CAMERA_PARALLEL = 1,
};

// The camera of a captured view: where it stands, what it looks at, which way is up, and its
// angle and zoom. A plain record that the capture owns and writes inline in its own record
// through SaveCamera / RestoreCamera.
class KEPXPMI_API KEPXPMI_CAMERA : public VEXO_OBJECT {
  public:
    // The name is copied when given.
    KEPXPMI_CAMERA(const wchar_t* name, const camera_type& type, const KEPposition& origin,
                   const KEPposition& target_position, const KEPvector& view_direction,
                   const KEPvector& view_direction_normal, double view_angle, double zoom);
    KEPXPMI_CAMERA(const KEPXPMI_CAMERA& other);
    KEPXPMI_CAMERA& operator=(const KEPXPMI_CAMERA&) = delete;

    virtual ~KEPXPMI_CAMERA();
    // Adds the record's size to both totals, whatever the flag.
    virtual void full_size(SizeAccumulator& size, logical count_self = TRUE) const;

    // Each writes into its argument. GetName leaves it as it is when the camera has no name and
    // otherwise sets it to the camera's own string.
    void GetName(wchar_t*& name) const;
    void GetType(camera_type& type) const { type = type_; }
    void GetOrigin(KEPposition& origin) const { origin = origin_; }
    void GetTargetPosition(KEPposition& target) const { target = target_position_; }
    void GetViewDirection(KEPvector& direction) const { direction = view_direction_; }
    void GetViewDirectionNormal(KEPvector& normal) const { normal = view_direction_normal_; }
    void GetViewAngle(double& angle) const { angle = view_angle_; }
    void GetZoom(double& zoom) const { zoom = zoom_; }
    // The stamp of the record layout the camera was made in: this release's.
    int GetVersion() const { return version_; }

    // The origin and the target move, and the directions turn with them, keeping their lengths;
    // the angle and the zoom stay as they are.
    void apply_transform(const KEPtransf& t);

  private:
    friend void SaveCamera(const KEPXPMI_CAMERA* camera);
    int version_;
    wchar_t* name_ = nullptr;
    camera_type type_;
    double view_angle_;
    double zoom_;
    KEPposition origin_;
    KEPposition target_position_;
    KEPvector view_direction_;
    KEPvector view_direction_normal_;
};

// The camera's record; nothing at all for a null camera.
KEPXPMI_API void SaveCamera(const KEPXPMI_CAMERA* camera);
// A new camera, or null when the record's version is older than any this reader knows (below
// 1600): then only that version has been read, and the rest of the record is the caller's to
// deal with.
KEPXPMI_API KEPXPMI_CAMERA* RestoreCamera();
