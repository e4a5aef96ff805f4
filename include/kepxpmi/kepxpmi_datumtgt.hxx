#pragma once

#include <cwchar>

#include "kepxpmi/export.hxx"
#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_datumtgt_info.hxx"
#include "vexo/entity.hxx"

class APOINT;
class KEPXPMI_DISPLAY_PROPERTIES;

VEXO_DECLARE_ENTITY_GLOBALS(KEPXPMI_DATUMTGT, KEPXPMI_API)

// The kind of a datum target. The library passes it through unchanged; a restore keeps 0 to 7
// and reads any other value as 0.
enum datum_target_type : int {};

// One datum target: a typed target standing on model geometry, with up to two positions, a
// name, a note, and an info record with the wide name and note and the display properties. Its
// datum lists it and it names its datum back, which it reports as its owner; a target attached
// to geometry through a datum-target attribute has no datum.
//
// Name and note are kept twice, as for the datum: multibyte strings (the only form in files
// older than save version 1800) and wide text in the info (the form saved from 1800 on).
//
// The target owns its name, note and info. Geometry, positions, datum and display properties
// are entities it only names (vexo/reference.hxx): each that is lost leaves its place empty. It
// also registers as a use-counting owner of each position it is made with, and gives the use
// back when it is lost, so that a position it alone uses goes with it.
class KEPXPMI_API KEPXPMI_DATUMTGT : public ENTITY {
    VEXO_DECLARE_ENTITY(KEPXPMI_DATUMTGT, ENTITY)

    // Stores every value as given (the type is not checked here) and takes ownership of the
    // info. Name and note are copied; a missing one is made from the info's wide text.
    explicit KEPXPMI_DATUMTGT(ENTITY* geometry = nullptr, KEPXPMI_DATUM* datum = nullptr,
                              datum_target_type type = datum_target_type{},
                              APOINT* position1 = nullptr, APOINT* position2 = nullptr,
                              const char* name = nullptr, const char* note = nullptr,
                              KEPXPMI_DATUMTGT_INFO* info = nullptr);
    // A new target naming the same geometry, positions and datum, with its own name, note and
    // copy of the info. It does not register with the positions.
    KEPXPMI_DATUMTGT(const KEPXPMI_DATUMTGT& other);

    datum_target_type get_datum_target_type() const { return type_; }
    ENTITY* get_geometry() const { return geometry_; }
    APOINT* get_position1() const { return position1_; }
    APOINT* get_position2() const { return position2_; }
    // The multibyte texts, or null; build nothing.
    const char* get_name() const { return name_; }
    const char* get_note() const { return note_; }
    // The info's wide texts and display properties, the info built first when there is none.
    const wchar_t* get_wname() const;
    const wchar_t* get_wnote() const;
    KEPXPMI_DISPLAY_PROPERTIES* get_display_properties() const;
    // The info, for reading; null when there is none yet. Builds nothing.
    const KEPXPMI_DATUMTGT_INFO* get_info() const { return info_; }

    // The datum whose list holds the target.
    KEPXPMI_DATUM* owner() const override { return datum_; }
    void SetOwner(KEPXPMI_DATUM* datum);
    void set_geometry(ENTITY* geometry);

    // The target that a split or copied owner receives, belonging to `datum` (which may be
    // null): geometry that is a collection gets a new collection made from it, other geometry is
    // shared; each position gets a new point at the same place; name, note and type are the
    // same, and the display properties a clone. The new collection is the new target's own: it
    // goes when the target is lost.
    KEPXPMI_DATUMTGT* make_owner_copy(KEPXPMI_DATUM* datum);

    // Gives the positions back (a position no other owner uses is lost with the target), and
    // takes along a collection made for it that nothing else names.
    void lose() override;
    int lookup(logical add) const override;
    using ENTITY::apply_transform;
    // Once per list: the info made from extended info when there is none, the target's
    // attributes and its display properties; geometry and positions move on their own.
    int apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern = 1,
                        int negate = 0) override;
    // The object only: the texts and the info are not counted.
    void full_size(SizeAccumulator& size, logical count_self = TRUE) const override;
    logical savable() const override;
    void reference_lost(ENTITY* target) override;

  protected:
    ~KEPXPMI_DATUMTGT() override;
    // Member-wise, texts and info shared: only make_copy uses it, and fixup_copy then gives the
    // roll-back copy its own.
    KEPXPMI_DATUMTGT& operator=(const KEPXPMI_DATUMTGT&) = default;

  private:
    KEPXPMI_DATUMTGT_INFO* built_info() const;
    // Refers to each entity the target names: when it is made, restored or copied.
    void refer_to_all();

    datum_target_type type_ = datum_target_type{};
    // The geometry is a collection made for this target by make_owner_copy: no application
    // holds it, so it goes with the target. Not saved: a collection read from a file is the
    // application's, as every restored collection is.
    bool owns_geometry_ = false;
    ENTITY* geometry_ = nullptr;
    APOINT* position1_ = nullptr;
    APOINT* position2_ = nullptr;
    char* name_ = nullptr;
    char* note_ = nullptr;
    KEPXPMI_DATUM* datum_ = nullptr;
    KEPXPMI_DATUMTGT_INFO* info_ = nullptr;
};
