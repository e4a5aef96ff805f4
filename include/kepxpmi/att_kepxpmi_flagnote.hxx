#pragma once

#include "kepxpmi/att_kepxpmi.hxx"
#include "kepxpmi/export.hxx"

class KEPXPMI_DISPLAY_PROPERTIES;
class KEPXPMI_FLAGNOTE_INFO;

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_KEPXPMI_FLAGNOTE, KEPXPMI_API)

// A flag note on a model entity. All it carries is its info record: the note's wide text and
// display properties, saved from version 1800 on (before 1800 a flag note is saved without
// them). Its file identifier is "falgnote", as the files that hold it have always spelled it.
//
// The attribute owns its info. It names the info's display properties by the kernel's reference
// rule (vexo/reference.hxx): display properties lost elsewhere leave the info, and they are lost
// with the last note that names them.
class KEPXPMI_API ATTRIB_KEPXPMI_FLAGNOTE : public ATTRIB_KEPXPMI {
    VEXO_DECLARE_ENTITY(ATTRIB_KEPXPMI_FLAGNOTE, ATTRIB_KEPXPMI)

    // Takes the info over.
    explicit ATTRIB_KEPXPMI_FLAGNOTE(ENTITY* owner = nullptr,
                                     KEPXPMI_FLAGNOTE_INFO* info = nullptr);
    ATTRIB_KEPXPMI_FLAGNOTE(const ATTRIB_KEPXPMI_FLAGNOTE&) = delete;

    // The info's text in multibyte and in wide form; null without info. Neither makes an info.
    const char* get_text() const;
    const wchar_t* get_wtext() const;
    // The info's display properties; null without info. A note without info that carries
    // extended info is given an info first, shown where the extended info says.
    KEPXPMI_DISPLAY_PROPERTIES* get_display_properties() const;
    const KEPXPMI_FLAGNOTE_INFO* get_info() const { return info_; }

    logical savable() const override;
    // The new piece gets a note with a copy of the info (or none), made first from extended info.
    void split_owner(ENTITY* new_piece) override;
    // Moves to the survivor unless that already carries a flag note.
    void merge_owner(ENTITY* other, logical delete_owner) override;
    // The display properties move, once per list (an older note's made first).
    void trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) override;
    void copy_owner(ENTITY* owner_copy) override;
    // Display properties being lost leave the info.
    void reference_lost(ENTITY* target) override;

  protected:
    ~ATTRIB_KEPXPMI_FLAGNOTE() override;
    // Member-wise, info shared: only make_copy uses it, and fixup_copy then gives the roll-back
    // copy its own.
    ATTRIB_KEPXPMI_FLAGNOTE& operator=(const ATTRIB_KEPXPMI_FLAGNOTE&) = default;

  private:
    // The info, made from extended info on the note when it has none and carries one.
    KEPXPMI_FLAGNOTE_INFO* built_info() const;

    KEPXPMI_FLAGNOTE_INFO* info_ = nullptr;
};
