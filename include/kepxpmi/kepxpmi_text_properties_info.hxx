#pragma once

#include "kepxpmi/export.hxx"
#include "vexo/entity.hxx"

// The font and style in which a PMI text is drawn. A plain record, written inline in the record
// of the text properties entity that owns it; it refers to no entity.
class KEPXPMI_API KEPXPMI_TEXT_PROPERTIES_INFO : public VEXO_OBJECT {
  public:
    // The colour is copied from three doubles (black when none are given).
    KEPXPMI_TEXT_PROPERTIES_INFO(int font_type, int fixed_pitch, int bold, int italic,
                                 int underline, int strike_through, int overline, double ratio,
                                 double slant, double height, const double* color);
    // An empty record for the restore function to fill.
    KEPXPMI_TEXT_PROPERTIES_INFO();
    KEPXPMI_TEXT_PROPERTIES_INFO(const KEPXPMI_TEXT_PROPERTIES_INFO& other);
    KEPXPMI_TEXT_PROPERTIES_INFO& operator=(const KEPXPMI_TEXT_PROPERTIES_INFO&) = delete;
    virtual ~KEPXPMI_TEXT_PROPERTIES_INFO();

    virtual void full_size(SizeAccumulator& size, logical count_self = TRUE) const;

    int GetFontType() const { return font_type_; }
    int IsFixedPitch() const { return fixed_pitch_; }
    int IsBold() const { return bold_; }
    int IsItalic() const { return italic_; }
    int IsUnderline() const { return underline_; }
    int IsStrikeThrough() const { return strike_through_; }
    int IsOverline() const { return overline_; }
    double GetRatio() const { return ratio_; }
    double GetSlant() const { return slant_; }
    double GetHeight() const { return height_; }
    // The record's own three colour values.
    const double* GetColor() const { return color_; }

    // The fields without the presence flag.
    void Save() const;
    void Restore();

  private:
    int version_ = 0;
    int font_type_ = 0;
    int fixed_pitch_ = 0;
    int bold_ = 0;
    int italic_ = 0;
    int underline_ = 0;
    int strike_through_ = 0;
    int overline_ = 0;
    double ratio_ = 0.0;
    double slant_ = 0.0;
    double height_ = 0.0;
    double* color_;
};

// The record behind its presence flag; a flag other than 1 reads as no record.
KEPXPMI_API void SaveTextPropertiesInfo(const KEPXPMI_TEXT_PROPERTIES_INFO* record);
KEPXPMI_API KEPXPMI_TEXT_PROPERTIES_INFO* RestoreTextPropertiesInfo();
