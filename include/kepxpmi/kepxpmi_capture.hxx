#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "vexo/collection.hxx"

class KEPXPMI_CAMERA;
class KEPXPMI_CLIPPINGPLANE;

VEXO_DECLARE_ENTITY_GLOBALS(KEPXPMI_CAPTURE, KEPXPMI_API)

// A captured view: the PMI objects it shows, as the members of a collection, and how they are to
// be shown: from a camera, cut by a clipping plane, with a hidden text. It owns the camera, the
// plane and the text, each of which it may lack; it does not own its members, which may be any
// entities.
//
// What it holds is exactly what its record says it has: the record's flags for the camera, the
// plane and the text are written from their presence, so that no flag is ever saved without
// the record that follows it.
class KEPXPMI_API KEPXPMI_CAPTURE : public KEPCOLLECTION {
    VEXO_DECLARE_ENTITY(KEPXPMI_CAPTURE, KEPCOLLECTION)

    // Takes ownership of the camera and the plane; the hidden text is copied.
    explicit KEPXPMI_CAPTURE(KEPXPMI_CAMERA* camera = nullptr,
                             KEPXPMI_CLIPPINGPLANE* clipping_plane = nullptr,
                             const wchar_t* hidden_text = nullptr);
    // The entities of the list become the members; no camera, plane or text.
    explicit KEPXPMI_CAPTURE(ENTITY_LIST& members);
    // One member (none for null); no camera, plane or text.
    explicit KEPXPMI_CAPTURE(ENTITY* member);
    // A capture without members, with its own copies of the camera, the plane and the text.
    KEPXPMI_CAPTURE(const KEPXPMI_CAPTURE& other);

    const KEPXPMI_CAMERA* GetCamera() const { return camera_; }
    const KEPXPMI_CLIPPINGPLANE* GetClippingPlane() const { return clipping_plane_; }
    const wchar_t* GetHiddenText() const { return hidden_text_; }
    // The stamp the capture was made or read with; carried through saves, never interpreted.
    int GetVersion() const { return version_; }

    // Records the capture for roll-back and releases the camera, the plane and the text: the
    // roll-back copy keeps copies of its own.
    void lose() override;
    using ENTITY::apply_transform;
    // Once per list: the attributes, then the camera's origin and target and the plane's point.
    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;
    // Counts the camera and the plane with the capture.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    logical savable() const override;

  protected:
    ~KEPXPMI_CAPTURE() override;
    // Member-wise, camera, plane and text shared: only make_copy uses it, and fixup_copy then
    // gives the roll-back copy copies of its own.
    KEPXPMI_CAPTURE& operator=(const KEPXPMI_CAPTURE&) = default;

  private:
    void ReleaseMemory();

    int version_;
    KEPXPMI_CAMERA* camera_ = nullptr;
    KEPXPMI_CLIPPINGPLANE* clipping_plane_ = nullptr;
    wchar_t* hidden_text_ = nullptr;
};
