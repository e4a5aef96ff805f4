#pragma once

#include "kepxpmi/export.hxx"
#include "vexo/entity.hxx"
#include "vexo/values.hxx"

// The plane that cuts a captured view: a point of the plane and its normal. A plain record that
// the capture owns and writes inline in its own record through SaveClippingPlane /
// RestoreClippingPlane.
class KEPXPMI_API KEPXPMI_CLIPPINGPLANE : public VEXO_OBJECT {
  public:
    KEPXPMI_CLIPPINGPLANE(const KEPposition& position, const KEPvector& normal);
    KEPXPMI_CLIPPINGPLANE(const KEPXPMI_CLIPPINGPLANE& other) = default;
    KEPXPMI_CLIPPINGPLANE& operator=(const KEPXPMI_CLIPPINGPLANE& other) = default;

    virtual ~KEPXPMI_CLIPPINGPLANE();
    // Adds the record's size to both totals, whatever the flag.
    virtual void full_size(SizeAccumulator& size, logical count_self = TRUE) const;

    void GetClippingPlaneData(KEPposition& position, KEPvector& normal) const;
    // The stamp of the record layout the plane was made in: this release's.
    int GetVersion() const { return version_; }

    // The point moves, and the normal turns with it, keeping its length.
    void apply_transform(const KEPtransf& t);

  private:
    int version_;
    KEPposition position_;
    KEPvector normal_;
};

// The plane's record; the plane must be given.
KEPXPMI_API void SaveClippingPlane(const KEPXPMI_CLIPPINGPLANE* plane);
// A new plane, or null when the record's version is older than any this reader knows (below
// 1600): then only that version has been read, and the rest of the record is the caller's to
// deal with.
KEPXPMI_API KEPXPMI_CLIPPINGPLANE* RestoreClippingPlane();
