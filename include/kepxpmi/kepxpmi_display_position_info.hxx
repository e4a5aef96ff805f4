#pragma once

#include "kepxpmi/export.hxx"
#include "vexo/entity.hxx"
#include "vexo/values.hxx"

// Where an annotation is drawn: its display point, the normal of the plane its text lies in and
// the reading direction of the text in that plane. An inline record: its owner writes it inside
// its own file record through SaveDisplayPositionInfo / RestoreDisplayPositionInfo.
class KEPXPMI_API KEPXPMI_DISPLAY_POSITION_INFO : public VEXO_OBJECT {
  public:
    // Serves the restore function, which sets every field.
    KEPXPMI_DISPLAY_POSITION_INFO();
    KEPXPMI_DISPLAY_POSITION_INFO(const KEPposition& display_point,
                                  const KEPvector& display_plane_normal,
                                  const KEPvector& primary_direction);
    KEPXPMI_DISPLAY_POSITION_INFO(const KEPXPMI_DISPLAY_POSITION_INFO& other);
    KEPXPMI_DISPLAY_POSITION_INFO& operator=(const KEPXPMI_DISPLAY_POSITION_INFO& other);

    virtual ~KEPXPMI_DISPLAY_POSITION_INFO();
    // Adds the record's size to both totals, whatever the flag.
    virtual void full_size(SizeAccumulator& size, logical count_self = TRUE) const;
    // Moves the point and turns the directions; the directions are renormalised, so that they
    // stay unit vectors under a scaling transform.
    virtual void apply_transform(const KEPtransf& t);

    KEPposition GetDisplayPoint() const { return display_point_; }
    KEPvector GetDisplayPlaneNormal() const { return display_plane_normal_; }
    KEPvector GetPrimaryDirection() const { return primary_direction_; }

    // The fields of the file record, without the presence flag.
    void Save() const;
    void Restore();

  private:
    int version_ = 0;
    KEPposition display_point_;
    KEPvector display_plane_normal_;
    KEPvector primary_direction_;
};

// The record behind a presence flag: 0 alone for a null record, else 1 and the fields.
KEPXPMI_API void SaveDisplayPositionInfo(const KEPXPMI_DISPLAY_POSITION_INFO* record);
// A new record, or null when the flag read is anything but 1 (nothing more is read then).
KEPXPMI_API KEPXPMI_DISPLAY_POSITION_INFO* RestoreDisplayPositionInfo();
