#pragma once

#include "kepxpmi/att_kepxpmi.hxx"
#include "kepxpmi/export.hxx"

class KEPXPMI_DISPLAY_PROPERTIES;
class KEPXPMI_TEXT_INFO;

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_KEPXPMI_TEXT, KEPXPMI_API)

// How the older form of a text note is drawn: the font type (1 to 9 have names, see debug_ent),
// six style flags, three sizes and a colour. Files before version 1800 carry it inline; from
// 1800 on it lives in the text properties of the note's display properties.
struct KEPXPMI_TEXT_STYLE {
    int font_type = 1;
    int fixed_pitch = 0;
    int bold = 0;
    int italic = 0;
    int underline = 0;
    int strike_through = 0;
    int overline = 0;
    double ratio = 0.0;
    double slant = 0.0;
    double height = 0.0;
    double color[3] = {0.0, 0.0, 0.0};
};

// A free text note on a model entity. It keeps its text in two forms that are not kept in step:
// the older one, a multibyte text with its style (the only one saved before version 1800), and
// the info record with the wide text and display properties (the only one saved from 1800 on).
// The info is made from the older form when it is first needed (PopulatePMITextInfo); a note
// read from 1800 on makes its multibyte text from the info's.
//
// The attribute owns its text and its info. It names the info's display properties by the
// kernel's reference rule (vexo/reference.hxx): display properties lost elsewhere leave the
// info, and they are lost with the last note that names them.
class KEPXPMI_API ATTRIB_KEPXPMI_TEXT : public ATTRIB_KEPXPMI {
    VEXO_DECLARE_ENTITY(ATTRIB_KEPXPMI_TEXT, ATTRIB_KEPXPMI)

    // The text is copied when given; the info is taken over. Without a text, the text is made
    // from the info's (and stays absent when the locale cannot represent it).
    explicit ATTRIB_KEPXPMI_TEXT(ENTITY* owner = nullptr, const char* text = nullptr,
                                 KEPXPMI_TEXT_INFO* info = nullptr);
    ATTRIB_KEPXPMI_TEXT(const ATTRIB_KEPXPMI_TEXT&) = delete;

    // The multibyte text; it builds nothing.
    const char* get_text() const { return text_; }
    // The info's wide text and display properties, the info being made first when there is
    // none.
    const wchar_t* get_wtext() const;
    KEPXPMI_DISPLAY_PROPERTIES* get_display_properties() const;
    const KEPXPMI_TEXT_STYLE& get_style() const { return style_; }
    void set_style(const KEPXPMI_TEXT_STYLE& style);
    // The info, when there is one yet.
    const KEPXPMI_TEXT_INFO* get_info() const { return info_; }

    // Makes the info when there is none: from the multibyte text, with display properties made
    // from the owner's extended info that take text properties of the style.
    void PopulatePMITextInfo() const;
    // A new note on the new owner with this one's style and a copy of its info, but no
    // multibyte text.
    void Copy(ENTITY* new_owner) const;
    // The style and a copy of the info (or none) into the target.
    void CopyNonOwnerDataTo(ATTRIB_KEPXPMI_TEXT& target) const;

    // Also the text and the name of the font type.
    void debug_ent(FILE* fp) const override;
    logical savable() const override;
    void split_owner(ENTITY* new_piece) override;
    // Moves to the survivor unless that already carries a text note.
    void merge_owner(ENTITY* other, logical delete_owner) override;
    // The display properties move, once per list; the info is made first.
    void trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) override;
    void copy_owner(ENTITY* owner_copy) override;
    // Display properties being lost leave the info.
    void reference_lost(ENTITY* target) override;

  protected:
    ~ATTRIB_KEPXPMI_TEXT() override;
    // Member-wise, text and info shared: only make_copy uses it, and fixup_copy then gives the
    // roll-back copy its own.
    ATTRIB_KEPXPMI_TEXT& operator=(const ATTRIB_KEPXPMI_TEXT&) = default;

  private:
    // Takes the info over, and its display properties' reference, in place of the one held.
    void set_info(KEPXPMI_TEXT_INFO* info);

    char* text_ = nullptr;
    KEPXPMI_TEXT_STYLE style_;
    KEPXPMI_TEXT_INFO* info_ = nullptr;
};

// The name debug output gives a font type: "Simplex" for 1 through "IGES_1003" for 9; empty for
// any other value.
KEPXPMI_API const char* text_font_type_name(int font_type);
