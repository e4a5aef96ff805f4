#pragma once

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_display_position_info.hxx"
#include "vexo/entity.hxx"
#include "vexo/lists.hxx"

class KEPXPMI_DISPLAY_PROPERTIES;
class KEPXPMI_TEXT_PROPERTIES;

// How an annotation is displayed: its position, its leaders and its text properties. The record
// of a KEPXPMI_DISPLAY_PROPERTIES entity, written inline in that entity's file record. It owns
// its position record; the owner, the leaders and the text properties are entities it only
// names.
class KEPXPMI_API KEPXPMI_DISPLAY_PROPERTIES_INFO : public VEXO_OBJECT {
  public:
    KEPXPMI_DISPLAY_PROPERTIES_INFO();
    // Takes ownership of the position record (which may be null); the leaders (entries of
    // KEPXPMI_LEADER_GEN*) and the text properties are named, not owned.
    KEPXPMI_DISPLAY_PROPERTIES_INFO(KEPXPMI_DISPLAY_POSITION_INFO* position,
                                    const VOID_LIST& leaders,
                                    KEPXPMI_TEXT_PROPERTIES* text_properties);
    // Names the same owner, leaders and text properties; the position record is its own copy.
    KEPXPMI_DISPLAY_PROPERTIES_INFO(const KEPXPMI_DISPLAY_PROPERTIES_INFO& other);
    KEPXPMI_DISPLAY_PROPERTIES_INFO& operator=(const KEPXPMI_DISPLAY_PROPERTIES_INFO&) = delete;

    virtual ~KEPXPMI_DISPLAY_PROPERTIES_INFO();
    virtual KEPXPMI_DISPLAY_PROPERTIES* owner() const { return owner_; }
    // Transforms the position only: the owning entity transforms the leaders, once per pass.
    virtual void apply_transform(const KEPtransf& t);
    // Adds the record's size, and its position record's, to both totals, whatever the flag.
    virtual void full_size(SizeAccumulator& size, logical count_self = TRUE) const;
    // After a restore the references are file indices and become entities of the array. A copy
    // keeps them as live pointers, which become the copies made in the same copy operation, or
    // stay the originals. Leaders that are absent or not leaders are dropped.
    virtual void FixPointers(ENTITY* array[], SCAN_TYPE reason);

    // The position record, or null when there is none.
    const KEPXPMI_DISPLAY_POSITION_INFO* GetDisplayPosition() const { return position_; }
    // The origin and zero vectors when there is no position record.
    KEPposition GetDisplayPoint() const;
    KEPvector GetDisplayPlaneNormal() const;
    KEPvector GetPrimaryDirection() const;
    // The leaders, in order (entries of KEPXPMI_LEADER_GEN*).
    VOID_LIST GetLeaders() const { return leaders_; }
    KEPXPMI_TEXT_PROPERTIES* GetTextProperties() const { return text_properties_; }

    void SetOwner(KEPXPMI_DISPLAY_PROPERTIES* owner) { owner_ = owner; }
    // For a record not yet given to an entity: the entity refers to what the record names
    // when it takes the record.
    void SetTextProperties(KEPXPMI_TEXT_PROPERTIES* text_properties) {
        text_properties_ = text_properties;
    }
    // The owning entity's share of the kernel's reference rule: it names the leaders and the
    // text properties, and drops an entity that is being lost.
    void ReferTargets(ENTITY* referrer) const;
    void DropReference(const ENTITY* target);

    // The fields of the file record, without the presence flag; the referenced entities join
    // the save list.
    void Save(ENTITY_LIST& list) const;
    void RestoreData();

  private:
    int version_;
    KEPXPMI_DISPLAY_PROPERTIES* owner_ = nullptr;
    KEPXPMI_DISPLAY_POSITION_INFO* position_ = nullptr;
    // The leader count of the file record is the list's count.
    VOID_LIST leaders_;
    KEPXPMI_TEXT_PROPERTIES* text_properties_ = nullptr;
};

// The record behind a presence flag: 0 alone for a null record, else 1 and the fields.
KEPXPMI_API void SaveDisplayPropertiesInfo(const KEPXPMI_DISPLAY_PROPERTIES_INFO* record,
                                           ENTITY_LIST& list);
// A new record, or null when the flag read is anything but 1 (nothing more is read then). Its
// references are file indices until FixPointers.
KEPXPMI_API KEPXPMI_DISPLAY_PROPERTIES_INFO* RestoreDisplayPropertiesInfo();
