#pragma once

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_text_properties_info.hxx"
#include "vexo/entity.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(KEPXPMI_TEXT_PROPERTIES, KEPXPMI_API)

// The font and style of a PMI text as an entity of its own, so that display properties can
// refer to it. It owns its record; without one every accessor answers 0, 0.0 or null.
class KEPXPMI_API KEPXPMI_TEXT_PROPERTIES : public ENTITY {
    VEXO_DECLARE_ENTITY(KEPXPMI_TEXT_PROPERTIES, ENTITY)

    // Takes ownership of the record.
    explicit KEPXPMI_TEXT_PROPERTIES(KEPXPMI_TEXT_PROPERTIES_INFO* record = nullptr);
    // A new entity with a record of its own.
    KEPXPMI_TEXT_PROPERTIES(const KEPXPMI_TEXT_PROPERTIES& other);

    int get_font_type() const;
    int is_fixed_pitch() const;
    int is_bold() const;
    int is_italic() const;
    int is_underline() const;
    int is_strike_through() const;
    int is_overline() const;
    double get_height() const;
    double get_ratio() const;
    double get_slant() const;
    const double* get_color() const;
    // The record, or null when there is none.
    const KEPXPMI_TEXT_PROPERTIES_INFO* get_record() const { return record_; }

    int lookup(logical add) const override;
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    logical savable() const override;
    // Lost when the last display record naming it lets go.
    logical lost_with_last_referrer() const override;

  protected:
    ~KEPXPMI_TEXT_PROPERTIES() override;
    // Member-wise, record shared: only make_copy uses it, and fixup_copy then gives the
    // roll-back copy a record of its own.
    KEPXPMI_TEXT_PROPERTIES& operator=(const KEPXPMI_TEXT_PROPERTIES&) = default;

  private:
    KEPXPMI_TEXT_PROPERTIES_INFO* record_ = nullptr;
};
