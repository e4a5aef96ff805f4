#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_datum_info.hxx"
#include "vexo/entity.hxx"
#include "vexo/lists.hxx"
#include "vexo/small_vector.hxx"

class KEPXPMI_DATUMTGT;
class KEPXPMI_DISPLAY_PROPERTIES;

VEXO_DECLARE_ENTITY_GLOBALS(KEPXPMI_DATUM, KEPXPMI_API)

// One datum of a part: its label, the list of its datum targets and an info record with the
// wide label and the display properties. It is attached to the model entity that establishes
// it through a datum attribute and named by the modified datums of datum references.
//
// The label is kept twice: as a multibyte string (the only form in files older than save
// version 1800) and as wide text in the info (the form saved from 1800 on); a restore makes the
// multibyte form again from the wide one. A datum without an info (made by older code or read
// from an older file) gets one from the info builder when a wide text, its display properties
// or a save at 1800 or later asks for it.
//
// The datum owns its target list, its label and its info; the targets and the display
// properties are entities it only names (vexo/reference.hxx): a lost target leaves its slot
// empty, lost display properties leave the info without them.
class KEPXPMI_API KEPXPMI_DATUM : public ENTITY {
    VEXO_DECLARE_ENTITY(KEPXPMI_DATUM, ENTITY)

    // Copies the label and takes ownership of the info (either may be null). Without a label,
    // the multibyte label is made from the info's wide one. The target list starts empty.
    explicit KEPXPMI_DATUM(const char* label = nullptr, KEPXPMI_DATUM_INFO* info = nullptr);
    // A new datum naming the same targets, with its own label and its own copy of the info.
    KEPXPMI_DATUM(const KEPXPMI_DATUM& other);

    // The multibyte label, or null; builds nothing.
    const char* get_label() const { return label_; }
    // The info's wide label and display properties, the info built first when there is none.
    const wchar_t* get_wlabel() const;
    KEPXPMI_DISPLAY_PROPERTIES* get_display_properties() const;
    // The info, for reading; null when there is none yet. Builds nothing.
    const KEPXPMI_DATUM_INFO* get_info() const { return info_; }

    int get_datumtgt_count() const { return count_; }
    // Stores the count; a count above 0 gives a new list of that many empty slots. The targets
    // of the old list are forgotten, not lost.
    void set_datumtgt_count(int count);
    // The target in the slot, or null for an empty slot or an index outside 0 .. count - 1.
    KEPXPMI_DATUMTGT* get_datumtgt_at(int index) const;
    // Stores the target in the slot; an index outside the list stores nothing. The target's
    // own datum is not set: targets are made with their datum.
    void set_datumtgt_at(int index, KEPXPMI_DATUMTGT* target);
    // Every target standing on the old owner stands on the new one.
    void update_datumtgt_owners(ENTITY* old_owner, ENTITY* new_owner);
    // The datum that a split or copied owner of this one's datum attribute receives: the same
    // label, a clone of the display properties and a copy of every target (see
    // KEPXPMI_DATUMTGT::make_owner_copy), in the same slots.
    KEPXPMI_DATUM* make_owner_copy();

    int lookup(logical add) const override;
    using ENTITY::apply_transform;
    // Once per list: the info made from extended info when there is none, the datum's
    // attributes, its display properties, then every target. A datum that shows nothing and
    // carries no attributes is not recorded: nothing of its own moves.
    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;
    // The object only: the list, the label and the info are not counted.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    logical savable() const override;
    void reference_lost(ENTITY* target) override;

  protected:
    ~KEPXPMI_DATUM() override;
    // Member-wise, label and info shared: only make_copy uses it, and fixup_copy then gives the
    // roll-back copy its own.
    KEPXPMI_DATUM& operator=(const KEPXPMI_DATUM&) = default;

  private:
    // The list becomes `count` empty slots, none for a count of 0 or less; 1 when it has any.
    int allocate_datumtgt_list();
    // Lets go of every target of the list.
    void forget_targets();
    KEPXPMI_DATUM_INFO* built_info() const;

    int count_ = 0;
    // As many slots as the count says, none for a count of 0 or less.
    vexo_small_vector<KEPXPMI_DATUMTGT*> targets_;
    char* label_ = nullptr;
    KEPXPMI_DATUM_INFO* info_ = nullptr;
};
