// The references of the datum classes to entities they do not own, through every sequence of
// losses, roll-backs and prunes.

#include <vector>

#include "datum_test_support.hxx"
#include "reference_lifetime.hxx"

namespace {

// A face establishing datum A through a datum attribute; the datum's target stands on the face
// at a point; datum and target are each displayed. A second target, of no datum, is attached to
// the face through a target attribute. A datum reference names the datum, and a frame the
// reference; both are displayed.
// Every entity but the attributes is a top, so that a save holds them all.
struct datum_part {
    // Initializers run in declaration order, so an entity that another's constructor takes must
    // stand above it: leader before datum_display, datum_display before datum, and face, point and
    // datum before target. Moving one below its user would hand that constructor an unset pointer.
    FACE* face = new FACE();
    APOINT* point = new APOINT(KEPposition(1, 2, 3));
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    KEPXPMI_DISPLAY_PROPERTIES* datum_display = display_properties(
        KEPposition(0, 0, 1), KEPvector(0, 0, 1), KEPvector(1, 0, 0), leader_list({leader}));
    // The leader list is empty here; the part's one leader hangs from datum_display.
    KEPXPMI_DISPLAY_PROPERTIES* target_display =
        display_properties(KEPposition(0, 0, 2), KEPvector(0, 0, 1), KEPvector(1, 0, 0), {});
    // Datum and target name each other. The target takes the datum in its constructor, so the
    // datum is made first and gets its link to the target in the constructor body.
    KEPXPMI_DATUM* datum = new KEPXPMI_DATUM("A", new KEPXPMI_DATUM_INFO(L"A", datum_display));
    KEPXPMI_DATUMTGT* target =
        new KEPXPMI_DATUMTGT(face, datum, datum_target_type{1}, point, nullptr, "A1", "on the face",
                             new KEPXPMI_DATUMTGT_INFO(L"A1", L"on the face", target_display));

    // Within the part, target_attribute is what names this target; no datum lists it.
    KEPXPMI_DATUMTGT* loose = new KEPXPMI_DATUMTGT(face, nullptr, datum_target_type{0});
    ATTRIB_KEPXPMI_DATUM* datum_attribute = new ATTRIB_KEPXPMI_DATUM(face, datum);
    ATTRIB_KEPXPMI_DATUM_TARGET* target_attribute = new ATTRIB_KEPXPMI_DATUM_TARGET(face, loose);

    // The body runs after all the member initializers, including those declared below it, so
    // reference and frame_display already exist here.
    datum_part() {
        datum->set_datumtgt_count(1);
        datum->set_datumtgt_at(0, target);
        // One datum is set, at index 0, the index that the check of the modified datum reads back.
        reference->set_number_of_datums(1);
        reference->set_datum_at(0, datum, datum_modifier_type{1});
        ENTITY_LIST references;
        references.add(reference);
        // The frame takes a filled list of references, so it is made here and not in an
        // initializer.
        frame = new KEPXPMI_DRF(references, "frame", new KEPXPMI_DRF_INFO(L"frame", frame_display));
    }
    KEPXPMI_DISPLAY_PROPERTIES* reference_display =
        display_properties(KEPposition(0, 0, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0), {});
    KEPXPMI_DREF* reference =
        new KEPXPMI_DREF("ref", new KEPXPMI_DREF_INFO(L"ref", reference_display));

    KEPXPMI_DISPLAY_PROPERTIES* frame_display =
        display_properties(KEPposition(0, 0, 4), KEPvector(0, 0, 1), KEPvector(1, 0, 0), {});
    // Null until the constructor body sets it, so names() has a frame to list once construction is
    // over.
    KEPXPMI_DRF* frame = nullptr;

    // Turns the part into a case's model: the referrer, the entity it names, and the entities to
    // save. The part holds plain pointers and has no destructor, so the entities outlive the local
    // part in each builder below.
    reference_model names(ENTITY* referrer, ENTITY* target_entity) const {
        reference_model m;
        m.referrer = referrer;
        m.target = target_entity;
        // Both attributes are left out, even when one of them is the referrer: they hang on the
        // face, which is listed.
        m.tops = {datum,         target,         loose,  face,      point,
                  datum_display, target_display, leader, reference, reference_display,
                  frame,         frame_display};
        return m;
    }
};

// The cast is unchecked. It holds because the cases using it pass the datum as referrer; a new
// case with another referrer needs its own cast.
const KEPXPMI_DATUM* as_datum(const ENTITY* e) {
    return static_cast<const KEPXPMI_DATUM*>(e);
}
const KEPXPMI_DATUMTGT* as_target(const ENTITY* e) {
    return static_cast<const KEPXPMI_DATUMTGT*>(e);
}

class DatumReferencesTest : public LeakCheckedTest {};

TEST_F(DatumReferencesTest, EveryReferenceComesThroughEveryLossSequence) {
    // Each case gives a name, a builder of the model and a check that the referrer still names the
    // target. The builder makes a new part on every call, so no case works on entities that
    // another has changed. The checks use only their two arguments, never the part, and compare
    // addresses, not contents. Cases without the trailing flag take its default.
    const std::vector<reference_case> cases = {
        {"a datum's target",
         [] {
             // The const applies to the pointers, not to what they point to, so names() can still
             // take them as plain ENTITY pointers.
             const datum_part p;
             return p.names(p.datum, p.target);
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return as_datum(referrer)->get_datumtgt_at(0) == target;
         }},
        {"a datum's display properties",
         [] {
             const datum_part p;
             return p.names(p.datum, p.datum_display);
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             // The display properties are reached through the info, which the part gives the datum
             // when making it.
             return as_datum(referrer)->get_info()->GetDisplayProperties() == target;
         },
         true},
        {"a target's datum",
         [] {
             const datum_part p;
             // The way back of the first case: there the datum names the target, here the target
             // names the datum.
             return p.names(p.target, p.datum);
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return as_target(referrer)->owner() == target;
         }},
        {"a target's geometry",
         [] {
             // The face has several users in the part: both targets stand on it and both
             // attributes are attached to it.
             const datum_part p;
             return p.names(p.target, p.face);
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return as_target(referrer)->get_geometry() == target;
         }},
        {"a target's position",
         [] {
             const datum_part p;
             // The point is the target's first position; the second was given as null.
             return p.names(p.target, p.point);
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return as_target(referrer)->get_position1() == target;
         },
         true},
        {"a target's display properties",
         [] {
             const datum_part p;
             return p.names(p.target, p.target_display);
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return as_target(referrer)->get_info()->GetDisplayProperties() == target;
         },
         true},
        {"a datum attribute's datum",
         [] {
             const datum_part p;
             return p.names(p.datum_attribute, p.datum);
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return static_cast<const ATTRIB_KEPXPMI_DATUM*>(referrer)->get_datum() == target;
         }},
        {"a target attribute's target",
         [] {
             const datum_part p;
             // The loose target is used here because the other one is also named by its datum.
             return p.names(p.target_attribute, p.loose);
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return static_cast<const ATTRIB_KEPXPMI_DATUM_TARGET*>(referrer)->get_datum_target() ==
                    target;
         }},
        {"a modified datum's datum",
         [] {
             const datum_part p;
             return p.names(p.reference, p.datum);
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             // The datum comes back through an argument. Starting from null, a call that sets
             // nothing gives a match only when the expected target is null too. The modifier has
             // to be passed but is not compared.
             KEPXPMI_DATUM* datum = nullptr;
             datum_modifier_type modifier{};
             static_cast<const KEPXPMI_DREF*>(referrer)->get_datum_at(0, datum, modifier);
             return datum == target;
         }},
        {"a datum reference's display properties",
         [] {
             const datum_part p;
             return p.names(p.reference, p.reference_display);
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return static_cast<const KEPXPMI_DREF*>(referrer)
                        ->get_info()
                        ->GetDisplayProperties() == target;
         },
         true},
        {"a frame's datum reference",
         [] {
             const datum_part p;
             return p.names(p.frame, p.reference);
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             // The frame was made from a list of one reference, hence index 0.
             return static_cast<const KEPXPMI_DRF*>(referrer)->get_dref_at(0) == target;
         }},
        {"a frame's display properties",
         [] {
             const datum_part p;
             return p.names(p.frame, p.frame_display);
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return static_cast<const KEPXPMI_DRF*>(referrer)->get_info()->GetDisplayProperties() ==
                    target;
         },
         true},
    };
    // A fatal assertion inside the called function leaves that function only, so the remaining
    // cases still run.
    for (const reference_case& c : cases)
        check_reference_lifetimes(c);
}

}  // namespace
