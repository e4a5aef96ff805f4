#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_drf_info.hxx"
#include "vexo/entity.hxx"
#include "vexo/lists.hxx"
#include "vexo/small_vector.hxx"

class KEPXPMI_DREF;

VEXO_DECLARE_ENTITY_GLOBALS(KEPXPMI_DRF, KEPXPMI_API)

// A datum reference frame: the ordered datum references that a geometric tolerance refers to
// (its compartments, such as A | B(M) | C), and a note with an info record holding its wide
// form and the display properties. The note follows the datum's scheme: a multibyte string
// before save version 1800, the info from 1800 on.
//
// The frame owns its list, note and info. The datum references and the display properties are
// entities it only names (vexo/reference.hxx): a lost reference leaves its slot empty.
class KEPXPMI_API KEPXPMI_DRF : public ENTITY {
    VEXO_DECLARE_ENTITY(KEPXPMI_DRF, ENTITY)

    // The datum references of the list in its order, one slot each (an entity of another class
    // leaves its slot empty); a copy of the note, and the info taken over. No note is made from
    // the info.
    explicit KEPXPMI_DRF(ENTITY_LIST references = ENTITY_LIST(), const char* note = nullptr,
                         KEPXPMI_DRF_INFO* info = nullptr);
    // A new frame naming the same references, with its own note and a copy of the info.
    KEPXPMI_DRF(const KEPXPMI_DRF& other);

    int get_dref_count() const { return count_; }
    // A count above 0 is stored and the list grows to hold it, keeping what its slots hold; 0 or
    // less changes nothing.
    void set_number_of_dref(int count);
    // The reference in the slot, or null for an empty slot or an index outside 0 .. count - 1.
    KEPXPMI_DREF* get_dref_at(int index) const;
    // Stores the reference in the slot; an index outside the list stores nothing.
    void set_dref_at(int index, KEPXPMI_DREF* reference);

    // The multibyte note, or null; builds nothing.
    const char* get_note() const { return note_; }
    // The info's wide note, the info built first when there is none.
    const wchar_t* get_wnote() const;
    // The info, for reading; null when there is none yet. Builds nothing.
    const KEPXPMI_DRF_INFO* get_info() const { return info_; }

    int lookup(logical add) const override;
    using ENTITY::apply_transform;
    // Once per list: the info made from extended info when there is none, the frame's
    // attributes, its display properties, then every reference. A frame that shows nothing and
    // carries no attributes is not recorded: nothing of its own moves.
    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;
    // The object only: the list, the note and the info are not counted.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    logical savable() const override;
    void reference_lost(ENTITY* target) override;

  protected:
    ~KEPXPMI_DRF() override;
    // Member-wise, note and info shared: only make_copy uses it, and fixup_copy then gives the
    // roll-back copy its own.
    KEPXPMI_DRF& operator=(const KEPXPMI_DRF&) = default;

  private:
    // Grows the list to hold the count; what the slots hold stays.
    void allocate_dref_list();
    KEPXPMI_DRF_INFO* built_info() const;

    int count_ = 0;
    // At least as many slots as the count says: a lower count leaves those above it.
    vexo_small_vector<KEPXPMI_DREF*> slots_;
    char* note_ = nullptr;
    KEPXPMI_DRF_INFO* info_ = nullptr;
};
