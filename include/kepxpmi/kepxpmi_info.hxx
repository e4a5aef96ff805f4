#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "vexo/entity.hxx"

class KEPXPMI_DISPLAY_PROPERTIES;

// Asks an info record's copy constructor for a copy that names the source's display properties
// instead of a clone of them: the record of an owner's roll-back copy, since the live owner and
// its recorded copy are one object at two times and name one display properties entity.
struct same_display_properties_t {
    explicit same_display_properties_t() = default;
};
inline constexpr same_display_properties_t same_display_properties{};

// Base of the info records: the presentation data of a PMI object (its wide texts in the
// derived records, and where it is displayed), written inline in its owner's record.
//
// The display properties reference is not owned. Between a restore and the fix pass it holds a
// file index; the resolved flag tells which. Through a kernel copy it stays a live pointer and
// the fix pass maps it to the entity's copy when that was copied in the same operation.
//
// The reference is the owning entity's, by the kernel's reference rule (vexo/reference.hxx):
// the owner calls ReferDisplayProperties(this) wherever it takes a record (constructors, setters,
// fix_fields) and DropDisplayProperties(target) from its reference_lost.
class KEPXPMI_API KEPXPMI_INFO : public VEXO_OBJECT {
  public:
    explicit KEPXPMI_INFO(KEPXPMI_DISPLAY_PROPERTIES* display_properties = nullptr);
    // The copy gets a clone of the source's display properties, not the same entity.
    KEPXPMI_INFO(const KEPXPMI_INFO& other);
    KEPXPMI_INFO& operator=(const KEPXPMI_INFO&) = delete;
    // Drops the reference; the display properties entity is left alone.
    virtual ~KEPXPMI_INFO();

    virtual KEPXPMI_DISPLAY_PROPERTIES* GetDisplayProperties() const;
    virtual void SetDisplayProperties(KEPXPMI_DISPLAY_PROPERTIES* display_properties);
    virtual void full_size(SizeAccumulator& size, logical count_self = TRUE) const;
    // After a restore: the saved index becomes the entity, once. After a copy: the entity's
    // copy when it was copied along, else the entity itself.
    virtual void FixCommonPointers(ENTITY* array[], SCAN_TYPE reason);

    // The base's share of a derived record's Save and Restore.
    void SaveCommon(ENTITY_LIST& list) const;
    void RestoreCommon();

    // The owner's share of the reference rule.
    void ReferDisplayProperties(ENTITY* owner) const;
    void DropDisplayProperties(const ENTITY* target);

  protected:
    // Names the same display properties, with the same resolved flag and version stamp.
    KEPXPMI_INFO(const KEPXPMI_INFO& other, same_display_properties_t);

  private:
    KEPXPMI_DISPLAY_PROPERTIES* display_properties_;
    int resolved_;
    int version_;
};

// A wide text as one file string in UTF-8. An absent text is written as the empty string, so
// it reads back as an empty, present text.
KEPXPMI_API void SaveWideString(const wchar_t* text);
// Stores a new wide string in the target; the previous value is not released.
KEPXPMI_API void RestoreWideString(wchar_t*& target);
