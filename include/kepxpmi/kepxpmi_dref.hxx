#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_dref_info.hxx"
#include "kepxpmi/kepxpmi_modified_datum.hxx"
#include "vexo/entity.hxx"
#include "vexo/lists.hxx"
#include "vexo/small_vector.hxx"

class KEPXPMI_DATUM;

VEXO_DECLARE_ENTITY_GLOBALS(KEPXPMI_DREF, KEPXPMI_API)

// A datum modifier of the older interface of datum references, which gives each entry one
// datum and one modifier: 0 for none, 1 to 4 for the zone modifiers of those types, 5 for the
// zone modifier of type 9. Values are used by number.
enum datum_modifier_type : int {};

// One compartment of a datum reference frame: an ordered list of modified datums, and a note
// with an info record holding its wide form and the display properties. The note follows the
// datum's scheme: a multibyte string before save version 1800, the info from 1800 on.
//
// Two interfaces work on the list: one on the modified datums themselves (GetDatumAt,
// SetDatumAt), the other on a datum and one datum modifier per entry (get_datum_at,
// set_datum_at), which it translates to and from a single zone modifier.
//
// The reference owns its list, note and info, and the modified datums in the list: it loses
// them when it is lost, and loses a slot's occupant that SetDatumAt replaces. Its roll-back
// copies share the modified datums. The display properties are named, not owned
// (vexo/reference.hxx).
class KEPXPMI_API KEPXPMI_DREF : public ENTITY {
    VEXO_DECLARE_ENTITY(KEPXPMI_DREF, ENTITY)

    // Copies the note and takes ownership of the info (either may be null); no note is made from
    // the info. The list starts empty.
    explicit KEPXPMI_DREF(const char* note = nullptr, KEPXPMI_DREF_INFO* info = nullptr);
    // A new reference with copies of the modified datums (naming the same datums), its own note
    // and a copy of the info.
    KEPXPMI_DREF(const KEPXPMI_DREF& other);

    int GetModifiedDatumCount() const { return count_; }
    int get_datum_count() const { return count_; }
    // Store the count; the list grows to hold it and keeps what its slots hold.
    void SetModifiedDatumCount(int count);
    void set_number_of_datums(int count);

    // 0 for an index outside 0 .. count - 1; else 1, and the slot's modified datum (which may
    // be null) in the output.
    int GetDatumAt(int index, KEPXPMI_MODIFIED_DATUM*& modified_datum) const;
    // Stores the modified datum, which the reference takes over, in the slot; outside the list
    // nothing is stored.
    void SetDatumAt(int index, KEPXPMI_MODIFIED_DATUM* modified_datum);
    // 0, the outputs untouched, for an index outside the list or an empty slot; else 1, the
    // datum, and the datum modifier that the first zone modifier stands for (0 for none).
    int get_datum_at(int index, KEPXPMI_DATUM*& datum, datum_modifier_type& modifier) const;
    // Stores a new modified datum with the datum and the zone modifier that the datum modifier
    // stands for (none for 0, type 0 for a value it does not know) in the slot; outside the list
    // nothing is made.
    void set_datum_at(int index, KEPXPMI_DATUM* datum, datum_modifier_type modifier);

    // The multibyte note, or null; builds nothing.
    const char* get_note() const { return note_; }
    // The info's wide note, the info built first when there is none.
    const wchar_t* get_wnote() const;
    // The info, for reading; null when there is none yet. Builds nothing.
    const KEPXPMI_DREF_INFO* get_info() const { return info_; }

    // Its modified datums are lost with it.
    void lose() override;
    int lookup(logical add) const override;
    using ENTITY::apply_transform;
    // Once per list: the info made from extended info when there is none, the reference's
    // attributes and its display properties (none of it, unrecorded, when it shows nothing and
    // carries no attributes). The datums are not its own: their attributes move them with the
    // geometry they stand on.
    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;
    // The object only: the list, the note and the info are not counted.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    logical savable() const override;
    void reference_lost(ENTITY* target) override;

  protected:
    ~KEPXPMI_DREF() override;
    // Member-wise, note and info shared: only make_copy uses it, and fixup_copy then gives the
    // roll-back copy its own.
    KEPXPMI_DREF& operator=(const KEPXPMI_DREF&) = default;

  private:
    // Grows the list to hold the count; what the slots hold stays.
    void allocate_datum_list();
    // The slot's modified datum; null outside the list.
    KEPXPMI_MODIFIED_DATUM* slot(int index) const;
    bool holds(const KEPXPMI_MODIFIED_DATUM* modified_datum) const;
    KEPXPMI_DREF_INFO* built_info() const;

    int count_ = 0;
    // At least as many slots as the count says: a lower count leaves those above it.
    vexo_small_vector<KEPXPMI_MODIFIED_DATUM*> slots_;
    char* note_ = nullptr;
    KEPXPMI_DREF_INFO* info_ = nullptr;
};
