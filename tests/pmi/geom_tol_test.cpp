// The geometric tolerance attribute: its constructors, queries, info on demand, owner operations,
// transforms, copies, roll-back and the lifetime of what it names.

#include <functional>
#include <string>
#include <vector>

#include "presentation_test_support.hxx"
#include "reference_lifetime.hxx"
#include "tolerance_test_support.hxx"

namespace {

// The arguments of the full constructor, with the values most tests leave alone.
struct full_args {
    tol_type type = KEPXPMI_TOL_POSITION;
    mod_dia_type mod_dia = KEPXPMI_MOD_DIA_DIAMETER;
    double magnitude = 0.1;
    double refinement = 0.05;
    double rate_unit1 = 0.0;
    double rate_unit2 = 0.0;
    // The constructor drops projected and shift while this list is empty, so a test that sets
    // either of them has to list a type too.
    std::vector<int> types;
    double projected = 0.0;
    double shift = 0.0;
    int all_around = 0;
    KEPXPMI_DRF* drf = nullptr;
    // Only the value 1 gives the attribute a second row; with 0, 2 or -1 the comp_ values below
    // are ignored.
    int composite = 0;
    mod_dia_type comp_mod_dia = KEPXPMI_MOD_DIA_NONE;
    double comp_magnitude = 0.0;
    double comp_rate_unit1 = 0.0;
    double comp_rate_unit2 = 0.0;
    // Kept as an int like the entries of types, and cast in tolerance(). Type 0 still makes a zone
    // modifier in the composite row.
    int comp_type = 0;
    KEPXPMI_DRF* comp_drf = nullptr;
    const char* note = nullptr;
    // Tests pass a new object here and never delete it, because the attribute takes it over.
    KEPXPMI_GEOM_TOL_INFO* info = nullptr;
};

// Calls the full constructor with the fields in its parameter order. A null owner gives a free
// attribute, which the test must delete itself; one with an owner goes when the owner is deleted.
ATTRIB_KEPXPMI_GEOM_TOL* tolerance(ENTITY* owner, const full_args& a) {
    // The count and the array both come from this vector, so they cannot disagree. It is gone once
    // the function returns, so the constructor may read the array only during the call.
    std::vector<zone_modifier_type> types;
    for (int t : a.types)
        types.push_back(static_cast<zone_modifier_type>(t));
    return new ATTRIB_KEPXPMI_GEOM_TOL(
        owner, a.type, a.mod_dia, a.magnitude, a.refinement, a.rate_unit1, a.rate_unit2,
        static_cast<int>(types.size()), types.data(), a.projected, a.shift, a.all_around, a.drf,
        a.composite, a.comp_mod_dia, a.comp_magnitude, a.comp_rate_unit1, a.comp_rate_unit2,
        static_cast<zone_modifier_type>(a.comp_type), a.comp_drf, a.note, a.info);
}

// Drops the return value of the lookup, so null means either an index out of range or an empty
// position. Tests that must tell the two apart call get_geom_tol_row_at themselves.
const KEPXPMI_GEOM_TOL_ROW* row_at(const ATTRIB_KEPXPMI_GEOM_TOL* tol, int index) {
    KEPXPMI_GEOM_TOL_ROW* row = nullptr;
    tol->get_geom_tol_row_at(index, row);
    return row;
}

// Display properties at a point, without leaders.
KEPXPMI_DISPLAY_PROPERTIES* display_at(const KEPposition& point) {
    return display_properties(point, KEPvector(0, 0, 1), KEPvector(1, 0, 0), {});
}

// The search asks for the geometric tolerance type only, which is what makes the static_cast
// valid.
ATTRIB_KEPXPMI_GEOM_TOL* tolerance_on(const ENTITY* owner) {
    return static_cast<ATTRIB_KEPXPMI_GEOM_TOL*>(
        find_attrib(owner, ATTRIB_KEPXPMI_TYPE, ATTRIB_KEPXPMI_GEOM_TOL_TYPE));
}

class GeomTolTest : public LeakCheckedTest {};

TEST_F(GeomTolTest, ADefaultAttributeHasNoRowsNoteOrInfo) {
    auto* tol = new ATTRIB_KEPXPMI_GEOM_TOL();
    EXPECT_EQ(tol->get_tolerance_type(), KEPXPMI_TOL_POSITION);
    EXPECT_EQ(tol->get_geom_tol_row_count(), 0);
    EXPECT_EQ(tol->get_all_around(), 0);
    EXPECT_EQ(tol->get_note(), nullptr);
    EXPECT_EQ(tol->get_info(), nullptr);
    EXPECT_EQ(tol->GetPMINote(), nullptr);
    EXPECT_EQ(tol->get_mod_dia_type(), KEPXPMI_MOD_DIA_NONE);
    EXPECT_EQ(tol->get_tolerance_magnitude(), 0.0);
    EXPECT_EQ(tol->get_refinement_tol(), 0.0);
    EXPECT_EQ(tol->get_rate_unit1(), 0.0);
    EXPECT_EQ(tol->get_rate_unit2(), 0.0);
    EXPECT_EQ(tol->get_drf(), nullptr);
    EXPECT_EQ(tol->get_zone_modifier_count(), 0);
    // Asking for a modifier that is not there, even with no row at all, gives 0 instead of
    // failing.
    EXPECT_EQ(tol->get_zone_modifier(0), 0);
    EXPECT_EQ(tol->get_profile_shift(), 0.0);
    EXPECT_EQ(tol->get_projected_magnitude(), 0.0);
    EXPECT_EQ(tol->get_composite(), 0);
    EXPECT_EQ(tol->get_comp_zone_modifier_type(), 0);
    EXPECT_EQ(tol->get_comp_drf(), nullptr);
    EXPECT_EQ(tol->is_semantic(), 0);
    // A real row serves as a marker: had the failed lookup below written anything to its out
    // argument, even null, the comparison would show it.
    KEPXPMI_GEOM_TOL_ROW* const elsewhere = row_with({});
    KEPXPMI_GEOM_TOL_ROW* untouched = elsewhere;
    EXPECT_EQ(tol->get_geom_tol_row_at(0, untouched), 0);
    EXPECT_EQ(untouched, elsewhere);
    api_del_entity(elsewhere);
    api_del_entity(tol);
}

// The shift goes to a listed type 8 or 10, or to an added 8 if neither is listed; a projected
// magnitude always adds a 9 at the end. So types {8, 2} with projected 0.5 and shift 0.1 give 8
// with 0.1, a plain 2, then 9 with 0.5.
TEST_F(GeomTolTest, TheFullConstructorGivesTheFirstRowItsZoneModifiers) {
    struct modifier_case {
        const char* name;
        std::vector<int> types;
        double projected;
        double shift;
        // The expected modifiers in row order, as type, flag and magnitude. The flag is 1 exactly
        // in those entries that carry a magnitude.
        std::vector<zone_values> modifiers;
    };
    const modifier_case cases[] = {
        {"a shift and a projected zone", {8, 2}, 0.5, 0.1, {{8, 1, 0.1}, {2, 0, 0.0}, {9, 1, 0.5}}},
        {"a projected zone given as a type too", {9}, 0.5, 0.0, {{9, 0, 0.0}, {9, 1, 0.5}}},
        {"a shift without its type", {3}, 0.0, 0.2, {{3, 0, 0.0}, {8, 1, 0.2}}},
        {"an offset zone carries the shift", {10}, 0.0, 0.2, {{10, 1, 0.2}}},
        {"no magnitudes", {1, 4}, 0.0, 0.0, {{1, 0, 0.0}, {4, 0, 0.0}}},
        {"no types drop the magnitudes", {}, 0.5, 0.1, {}},
    };
    for (const modifier_case& c : cases) {
        SCOPED_TRACE(c.name);
        full_args a;
        a.types = c.types;
        a.projected = c.projected;
        a.shift = c.shift;
        ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance(nullptr, a);
        ASSERT_EQ(tol->get_geom_tol_row_count(), 1);
        EXPECT_EQ(modifiers_of(*row_at(tol, 0)), c.modifiers);
        EXPECT_EQ(tol->get_zone_modifier_count(), static_cast<int>(c.modifiers.size()));
        for (std::size_t i = 0; i < c.modifiers.size(); ++i)
            EXPECT_EQ(tol->get_zone_modifier(static_cast<int>(i)), c.modifiers[i].type);
        // One index past the last modifier reads as 0, so callers have to go by the count, not by
        // a failed lookup.
        EXPECT_EQ(tol->get_zone_modifier(static_cast<int>(c.modifiers.size())), 0);
        // The value is read back from the modifiers, so without types it is 0. In the case that
        // lists 9 itself, the row holds a plain 9 before the one with 0.5, and the query must
        // still give 0.5.
        EXPECT_EQ(tol->get_projected_magnitude(), c.types.empty() ? 0.0 : c.projected);
        EXPECT_EQ(tol->get_profile_shift(), c.types.empty() ? 0.0 : c.shift);
        api_del_entity(tol);
    }
}

// Each argument gets a value of its own where possible, so that two swapped parameters in the long
// constructor list would be noticed.
TEST_F(GeomTolTest, TheFullConstructorStoresTheRowValues) {
    frame_model m = make_frame();
    KEPXPMI_DRF* comp_drf = new KEPXPMI_DRF();
    full_args a;
    a.type = KEPXPMI_TOL_SURFACE_PROFILE;
    a.mod_dia = KEPXPMI_MOD_DIA_SPHERICAL_DIAMETER;
    a.magnitude = 0.2;
    a.refinement = 0.01;
    a.rate_unit1 = 10;
    a.rate_unit2 = 20;
    a.all_around = 1;
    a.drf = m.drf;
    a.composite = 1;
    a.comp_mod_dia = KEPXPMI_MOD_DIA_DIAMETER;
    a.comp_magnitude = 0.05;
    a.comp_rate_unit1 = 1;
    a.comp_rate_unit2 = 2;
    a.comp_type = 0;
    a.comp_drf = comp_drf;
    a.note = "0.2 A B C";
    ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance(m.faces[0], a);
    EXPECT_EQ(tol->entity(), m.faces[0]);
    EXPECT_EQ(tol->get_tolerance_type(), KEPXPMI_TOL_SURFACE_PROFILE);
    EXPECT_EQ(tol->get_all_around(), 1);
    EXPECT_STREQ(tol->get_note(), "0.2 A B C");
    EXPECT_EQ(tol->get_geom_tol_row_count(), 2);
    EXPECT_EQ(tol->get_mod_dia_type(), KEPXPMI_MOD_DIA_SPHERICAL_DIAMETER);
    EXPECT_EQ(tol->get_tolerance_magnitude(), 0.2);
    EXPECT_EQ(tol->get_refinement_tol(), 0.01);
    EXPECT_EQ(tol->get_rate_unit1(), 10);
    EXPECT_EQ(tol->get_rate_unit2(), 20);
    EXPECT_EQ(tol->get_drf(), m.drf);
    EXPECT_EQ(tol->get_composite(), 1);
    EXPECT_EQ(tol->get_comp_mod_dia_type(), KEPXPMI_MOD_DIA_DIAMETER);
    EXPECT_EQ(tol->get_comp_tolerance_magnitude(), 0.05);
    EXPECT_EQ(tol->get_comp_rate_unit1(), 1);
    EXPECT_EQ(tol->get_comp_rate_unit2(), 2);
    EXPECT_EQ(tol->get_comp_drf(), comp_drf);
    // The refinement of 0.01 belongs to the first row; the constructor has no such argument for
    // the composite row, which stays at 0.
    EXPECT_EQ(row_at(tol, 1)->GetRefinementTol(), 0.0);
    // The composite zone modifier is there even of type 0.
    EXPECT_EQ(modifiers_of(*row_at(tol, 1)), (std::vector<zone_values>{{0, 0, 0.0}}));
    EXPECT_EQ(tol->get_comp_zone_modifier_type(), 0);
    // Deleting the tolerance leaves both frames alive, since it only refers to them. They are lost
    // separately at the end of the test.
    api_del_entity(tol);

    // Anything but exactly 1 counts as not composite. The magnitude 0.05 and type 3 given here
    // must then vanish, and the composite queries fall back to 0.
    for (int composite : {0, 2, -1}) {
        SCOPED_TRACE(composite);
        full_args b;
        b.composite = composite;
        b.comp_magnitude = 0.05;
        b.comp_type = 3;
        ATTRIB_KEPXPMI_GEOM_TOL* single = tolerance(nullptr, b);
        EXPECT_EQ(single->get_geom_tol_row_count(), 1);
        EXPECT_EQ(single->get_composite(), 0);
        EXPECT_EQ(single->get_comp_tolerance_magnitude(), 0.0);
        EXPECT_EQ(single->get_comp_zone_modifier_type(), 0);
        api_del_entity(single);
    }
    // The query gives 0 both for a composite modifier of type 0 and for no second row, so a type
    // other than 0 is needed to show that the value is really read.
    full_args c;
    c.composite = 1;
    c.comp_type = 4;
    ATTRIB_KEPXPMI_GEOM_TOL* typed = tolerance(nullptr, c);
    EXPECT_EQ(typed->get_comp_zone_modifier_type(), 4);
    api_del_entity(typed);
    api_del_entity(comp_drf);
    lose_all(m.all());
}

// Without a note the attribute shows the info's text, each field separator as "|".
TEST_F(GeomTolTest, TheNoteIsMadeFromTheInfoWhenNoneIsGiven) {
    struct note_case {
        const char* name;
        const char* note;
        const wchar_t* text;
        const char* expected;
    };
    // A given note wins over the info's text. With neither a note nor a text the note stays null
    // and does not become an empty string.
    const note_case cases[] = {
        {"from the info", nullptr, L"A\u25C6B", "A|B"},
        {"given", "given", L"A\u25C6B", "given"},
        {"neither", nullptr, nullptr, nullptr},
    };
    for (const note_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tol = new ATTRIB_KEPXPMI_GEOM_TOL(nullptr, KEPXPMI_TOL_FLATNESS, 0, nullptr, 0,
                                                c.note, new KEPXPMI_GEOM_TOL_INFO(c.text));
        if (c.expected == nullptr) {
            EXPECT_EQ(tol->get_note(), nullptr);
        } else {
            EXPECT_STREQ(tol->get_note(), c.expected);
        }
        // Compares the pointers, not the text: the attribute holds its own copy of the note, so
        // the caller's string need not outlive the call.
        if (c.note != nullptr) {
            EXPECT_NE(tol->get_note(), c.note);
        }
        api_del_entity(tol);
    }
}

TEST_F(GeomTolTest, RowsArePlacedThroughTheirArray) {
    // The attribute takes this array over, so the test never frees it and reads it only while the
    // attribute exists. The second position is left unset and must read as null, which relies on
    // the array coming cleared.
    KEPXPMI_GEOM_TOL_ROW** rows = vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(2);
    rows[0] = row_with({{9, 1, 2.0}});
    auto* tol = new ATTRIB_KEPXPMI_GEOM_TOL(nullptr, KEPXPMI_TOL_POSITION, 2, rows);
    EXPECT_EQ(row_at(tol, 0), rows[0]);
    // Starts out as a real row, so finding null afterwards proves that the lookup wrote to it.
    KEPXPMI_GEOM_TOL_ROW* second = rows[0];
    // An empty position inside the array is still a successful lookup: it returns 1 and hands out
    // null. Only an index outside the array returns 0.
    EXPECT_EQ(tol->get_geom_tol_row_at(1, second), 1);
    EXPECT_EQ(second, nullptr) << "a position never set is empty";
    // A row count of 2 alone does not make the tolerance composite while the second position is
    // empty.
    EXPECT_EQ(tol->get_composite(), 0);
    KEPXPMI_GEOM_TOL_ROW* untouched = rows[0];
    EXPECT_EQ(tol->get_geom_tol_row_at(2, untouched), 0);
    EXPECT_EQ(tol->get_geom_tol_row_at(-1, untouched), 0);
    EXPECT_EQ(untouched, rows[0]);

    // An array is made once; a count above it reaches no position beyond it.
    tol->set_geom_tol_row_count(3);
    // The count reads 3 although the array still has two positions, so a loop up to the count must
    // check the result of each lookup.
    EXPECT_EQ(tol->get_geom_tol_row_count(), 3);
    EXPECT_EQ(tol->get_geom_tol_row_at(2, untouched), 0);
    api_del_entity(tol);

    auto* empty = new ATTRIB_KEPXPMI_GEOM_TOL();
    // This attribute has no array yet, so setting the count makes one with two empty positions,
    // and index 1 can be looked up.
    empty->set_geom_tol_row_count(2);
    EXPECT_EQ(empty->get_geom_tol_row_at(1, untouched), 1);
    EXPECT_EQ(untouched, nullptr);
    api_del_entity(empty);
}

// The magnitude must not be negative, and a frame is optional. If there is one, each compartment
// that is filled needs datums, and each of their targets must exist and have geometry.
TEST_F(GeomTolTest, IsSemanticWhenTiedToGeometryAllTheWay) {
    struct semantic_case {
        const char* name;
        double magnitude;
        bool with_frame;
        // Spoils or alters one part of a complete frame before the tolerance is made. Cases
        // without a frame do nothing here.
        std::function<void(frame_model&)> change;
        int expected;
    };
    const std::vector<semantic_case> cases = {
        {"no frame", 0.1, false, [](frame_model&) {}, 1},
        {"magnitude 0", 0.0, false, [](frame_model&) {}, 1},
        {"a negative magnitude", -0.01, false, [](frame_model&) {}, 0},
        {"a negative magnitude with a frame", -0.01, true, [](frame_model&) {}, 0},
        {"a full frame", 0.1, true, [](frame_model&) {}, 1},
        {"an empty compartment is passed over", 0.1, true,
         [](frame_model& m) { m.drf->set_dref_at(1, nullptr); }, 1},
        {"a reference without datums", 0.1, true,
         [](frame_model& m) { m.drefs[2]->set_number_of_datums(0); }, 0},
        {"a target without geometry", 0.1, true,
         [](frame_model& m) { m.targets[1]->set_geometry(nullptr); }, 0},
        {"an empty target slot", 0.1, true,
         [](frame_model& m) { m.datums[0]->set_datumtgt_at(0, nullptr); }, 0},
        {"a modified datum without datum", 0.1, true,
         [](frame_model& m) { m.drefs[0]->set_datum_at(0, nullptr, datum_modifier_type{}); }, 0},
        // A position without a modified datum keeps the datum before it.
        {"an empty position after a datum", 0.1, true,
         [](frame_model& m) {
             // Position 0 has a datum and position 1 is never set, so position 1 keeps the datum
             // of position 0 and the reference still leads to geometry.
             m.drefs[0]->set_number_of_datums(2);
             m.drefs[0]->set_datum_at(0, m.datums[0], datum_modifier_type{});
         },
         1},
        {"an empty position first", 0.1, true,
         [](frame_model& m) {
             // The reverse order fails: position 0 comes first and has no datum before it to keep,
             // and the valid datum at position 1 cannot make up for that.
             m.drefs[0]->set_number_of_datums(2);
             // SetDatumAt with null leaves no modified datum at the position, unlike set_datum_at
             // with null in an earlier case, which leaves a modified datum that names none.
             m.drefs[0]->SetDatumAt(0, nullptr);
             m.drefs[0]->set_datum_at(1, m.datums[0], datum_modifier_type{});
         },
         0},
    };
    for (const semantic_case& c : cases) {
        SCOPED_TRACE(c.name);
        frame_model m = make_frame();
        c.change(m);
        full_args a;
        a.magnitude = c.magnitude;
        // The frame model is made and lost in each case, but reaches the tolerance only where the
        // case asks for it.
        a.drf = c.with_frame ? m.drf : nullptr;
        ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance(nullptr, a);
        EXPECT_EQ(tol->is_semantic(), c.expected);
        api_del_entity(tol);
        lose_all(m.all());
    }
}

TEST_F(GeomTolTest, TheInfoIsBuiltOnDemandFromTheNoteAndExtendedInfo) {
    auto* face = new FACE();
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    auto* tol = new ATTRIB_KEPXPMI_GEOM_TOL(face, KEPXPMI_TOL_FLATNESS, 0, nullptr, 0, "0.05");
    // The extended info is attached to the tolerance as an attribute, so it needs no pointer here
    // and goes with its owner.
    new KEPXPMI_EXTENDED_INFO(tol, KEPposition(1, 2, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                              leader_list({first, second}));
    // These two queries must come before get_wnote, the call that builds the info. After it they
    // could no longer show that they build nothing themselves.
    EXPECT_EQ(tol->get_info(), nullptr);
    EXPECT_EQ(tol->GetPMINote(), nullptr) << "builds nothing";
    ASSERT_NE(tol->get_wnote(), nullptr);
    EXPECT_EQ(std::wstring(tol->get_wnote()), L"0.05");
    ASSERT_NE(tol->get_info(), nullptr);
    EXPECT_EQ(slots_of(tol->GetPMINote()), std::vector<std::wstring>(7, L"<absent>"));
    KEPXPMI_DISPLAY_PROPERTIES* display = tol->get_display_properties();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->get_disp_pt(), KEPposition(1, 2, 3));
    // The leaders have to arrive in the order in which the extended info was given them.
    EXPECT_EQ(leaders_of(display->get_leaders()),
              (std::vector<KEPXPMI_LEADER_GEN*>{first, second}));
    // Deleting the face takes the tolerance with it, and with the tolerance the display properties
    // of the info it built.
    api_del_entity(face);
    EXPECT_TRUE(display->is_deleted()) << "lost with the attribute that named it";
}

TEST_F(GeomTolTest, TheInfoBuilderMakesATolerancesInfo) {
    auto* tol = new ATTRIB_KEPXPMI_GEOM_TOL(nullptr, KEPXPMI_TOL_FLATNESS, 0, nullptr, 0, "note");
    KEPXPMI_INFO* made = nullptr;
    // The null second argument means no display properties, as the check on the info below
    // confirms. The caller owns the result and deletes it.
    EXPECT_EQ(BuildPMIInfo(tol, nullptr, made), 1);
    auto* info = dynamic_cast<KEPXPMI_GEOM_TOL_INFO*>(made);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(shown(info->GetNote()), L"\"note\"");
    EXPECT_EQ(slots_of(info->GetPMINote()), std::vector<std::wstring>(7, L"<absent>"));
    EXPECT_EQ(info->GetDisplayProperties(), nullptr);
    delete made;

    // The cast selects the constructor that takes an attribute, since a bare nullptr would also
    // fit the one that takes a text. A null attribute gives an info without any notes.
    const KEPXPMI_GEOM_TOL_INFO from_none(static_cast<ATTRIB_KEPXPMI_GEOM_TOL*>(nullptr));
    EXPECT_EQ(from_none.GetNote(), nullptr);
    EXPECT_EQ(from_none.GetPMINote(), nullptr);
    api_del_entity(tol);
}

// A split copies the rows, their zone modifiers, the note and the display properties, but both
// tolerances go on naming the same frame.
TEST_F(GeomTolTest, SplittingTheOwnerGivesBothPiecesTheTolerance) {
    frame_model m = make_frame();
    KEPXPMI_DISPLAY_PROPERTIES* display = display_at(KEPposition(1, 1, 1));
    full_args a;
    a.types = {9};
    a.projected = 2.0;
    a.drf = m.drf;
    a.composite = 1;
    a.comp_magnitude = 0.05;
    a.note = "note";
    a.info = new KEPXPMI_GEOM_TOL_INFO(L"note", display);
    ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance(m.faces[0], a);
    ENTITY* piece = nullptr;
    ASSERT_TRUE(api_split_entity(m.faces[0], piece).ok());
    ATTRIB_KEPXPMI_GEOM_TOL* split = tolerance_on(piece);
    ASSERT_NE(split, nullptr);
    ASSERT_NE(split, tol);
    EXPECT_EQ(tolerance_on(m.faces[0]), tol);
    EXPECT_EQ(split->get_geom_tol_row_count(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(row_at(split, i), nullptr);
        EXPECT_NE(row_at(split, i), row_at(tol, i)) << "rows of its own";
        EXPECT_EQ(modifiers_of(*row_at(split, i)), modifiers_of(*row_at(tol, i)));
        // Index 0 is filled in both rows: the first has its type 9, the composite row its modifier
        // of type 0. Two missing modifiers would compare equal and fail here.
        EXPECT_NE(row_at(split, i)->GetZoneModifierAt(0), row_at(tol, i)->GetZoneModifierAt(0));
    }
    EXPECT_EQ(split->get_drf(), m.drf);
    EXPECT_EQ(split->get_comp_tolerance_magnitude(), 0.05);
    EXPECT_STREQ(split->get_note(), "note");
    EXPECT_NE(split->get_note(), tol->get_note());
    ASSERT_NE(split->get_info(), nullptr);
    EXPECT_NE(split->get_display_properties(), display) << "a display properties of its own";
    EXPECT_EQ(split->get_display_properties()->get_disp_pt(), KEPposition(1, 1, 1));

    // A transform of one piece leaves the other piece's tolerance as it was.
    ASSERT_TRUE(api_transform_entity(piece, scale_transf(2)).ok());
    // Doubling is exact in floating point, so 0.1 becomes exactly 0.2 and plain equality will do.
    // A shared row would have changed the other tolerance as well.
    EXPECT_EQ(split->get_tolerance_magnitude(), 0.2);
    EXPECT_EQ(split->get_projected_magnitude(), 4.0);
    EXPECT_EQ(tol->get_tolerance_magnitude(), 0.1);
    EXPECT_EQ(tol->get_projected_magnitude(), 2.0);
    lose_all(m.all());
}

// A survivor without a tolerance takes over the departing face's attribute itself, not a copy. A
// survivor that has one keeps it, and the departing one is deleted.
TEST_F(GeomTolTest, MergingMovesTheToleranceOnlyToAnOwnerWithoutOne) {
    struct merge_case {
        const char* name;
        bool survivor_has_one;
        bool moves;
    };
    for (const merge_case& c : {merge_case{"survivor without tolerance", false, true},
                                merge_case{"survivor with a tolerance", true, false}}) {
        SCOPED_TRACE(c.name);
        auto* body = new BODY();
        // Both faces hang on one body, so deleting the body at the end clears up whichever
        // tolerance is left.
        auto* survivor = new FACE(body);
        auto* departing = new FACE(body);
        ATTRIB_KEPXPMI_GEOM_TOL* kept =
            c.survivor_has_one ? new ATTRIB_KEPXPMI_GEOM_TOL(survivor) : nullptr;
        auto* tol = new ATTRIB_KEPXPMI_GEOM_TOL(departing, KEPXPMI_TOL_FLATNESS);
        ASSERT_TRUE(api_merge_entities(survivor, departing).ok());
        EXPECT_EQ(tol->entity() == survivor, c.moves);
        EXPECT_EQ(tol->is_deleted(), !c.moves);
        EXPECT_EQ(tolerance_on(survivor), c.moves ? tol : kept);
        api_del_entity(body);
    }
}

TEST_F(GeomTolTest, ATransformScalesTheRowsOncePerList) {
    auto* face = new FACE();
    KEPXPMI_DISPLAY_PROPERTIES* display = display_at(KEPposition(1, 0, 0));
    full_args a;
    a.types = {8};
    a.shift = 0.5;
    a.rate_unit1 = 3;
    a.composite = 1;
    a.comp_magnitude = 0.05;
    a.info = new KEPXPMI_GEOM_TOL_INFO(L"t", display);
    ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance(face, a);
    // An attribute of the attribute follows it.
    ATTRIB_KEPXPMI_GEOM_TOL* inner = tolerance(tol, full_args());

    DELTA_STATE* state = nullptr;
    // Noted before the first change, so that the single roll-back at the end undoes both the
    // transform of the face and the direct calls on the attribute.
    ASSERT_TRUE(api_note_state(state).ok());
    ASSERT_TRUE(api_transform_entity(face, scale_transf(2)).ok());
    EXPECT_EQ(tol->get_tolerance_magnitude(), 0.2);
    EXPECT_EQ(tol->get_refinement_tol(), 0.1);
    EXPECT_EQ(tol->get_rate_unit1(), 6);
    EXPECT_EQ(tol->get_profile_shift(), 1.0);
    EXPECT_EQ(tol->get_comp_tolerance_magnitude(), 0.1);
    EXPECT_EQ(display->get_disp_pt(), KEPposition(2, 0, 0));
    EXPECT_EQ(inner->get_tolerance_magnitude(), 0.2);

    // An attribute already in the list, at its first position or any other, is left as it is.
    for (int others : {0, 1}) {
        SCOPED_TRACE(others);
        ENTITY_LIST done;
        for (int i = 0; i < others; ++i)
            done.add(face);
        done.add(tol);
        tol->trans_owner_list(scale_transf(2), done);
        EXPECT_EQ(tol->get_tolerance_magnitude(), 0.2);
    }
    ENTITY_LIST once;
    // The first call scales 0.2 to 0.4 and enters the attribute in the list; the second finds it
    // there and does nothing. Without the entry the magnitude would be 0.8.
    tol->trans_owner_list(scale_transf(2), once);
    tol->trans_owner_list(scale_transf(2), once);
    EXPECT_EQ(tol->get_tolerance_magnitude(), 0.4);

    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_EQ(tol->get_tolerance_magnitude(), 0.1);
    EXPECT_EQ(tol->get_profile_shift(), 0.5);
    EXPECT_EQ(tol->get_comp_tolerance_magnitude(), 0.05);
    EXPECT_EQ(display->get_disp_pt(), KEPposition(1, 0, 0));
    api_del_entity(face);
}

// A kernel copy gets rows and zone modifiers of its own, the frame copied along with it, and a
// clone of the display properties.
TEST_F(GeomTolTest, ACopyOfTheOwnerHasAToleranceOfItsOwn) {
    auto* face = new FACE();
    auto* drf = new KEPXPMI_DRF(ENTITY_LIST(), "frame");
    KEPXPMI_DISPLAY_PROPERTIES* display = display_at(KEPposition(1, 1, 1));
    full_args a;
    a.types = {9};
    a.projected = 2.0;
    a.drf = drf;
    a.note = "note";
    a.info = new KEPXPMI_GEOM_TOL_INFO(L"note", display);
    ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance(face, a);
    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(face, copy).ok());
    ATTRIB_KEPXPMI_GEOM_TOL* copied = tolerance_on(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(row_at(copied, 0), row_at(tol, 0));
    EXPECT_NE(row_at(copied, 0)->GetZoneModifierAt(0), row_at(tol, 0)->GetZoneModifierAt(0));
    EXPECT_EQ(modifiers_of(*row_at(copied, 0)), modifiers_of(*row_at(tol, 0)));
    // Asserted before the frame's note is read, because the lines below go through this pointer.
    ASSERT_TRUE(is_KEPXPMI_DRF(copied->get_drf()));
    EXPECT_NE(copied->get_drf(), drf) << "the frame is copied along";
    EXPECT_STREQ(copied->get_drf()->get_note(), "frame");
    EXPECT_STREQ(copied->get_note(), "note");
    ASSERT_NE(copied->get_display_properties(), nullptr);
    EXPECT_NE(copied->get_display_properties(), display);
    // Scaling the copy by 3 takes its projected magnitude from 2 to 6, while the source stays at 2
    // because no zone modifier is shared.
    ASSERT_TRUE(api_transform_entity(copy, scale_transf(3)).ok());
    EXPECT_EQ(tol->get_projected_magnitude(), 2.0);
    EXPECT_EQ(copied->get_projected_magnitude(), 6.0);
    // The copied frame hangs on no face, so it is listed on its own. The list is complete before
    // anything is lost, while copied can still be asked for its frame.
    lose_all({copied->get_drf(), copy, drf, face});
}

// The roll-back copy shares the rows and the display properties: after a roll-back the attribute
// names the very entities it had, and no backup leaves an entity behind.
TEST_F(GeomTolTest, RollingBackKeepsTheRowsAndTheDisplayProperties) {
    auto* face = new FACE();
    KEPXPMI_DISPLAY_PROPERTIES* display = display_at(KEPposition(1, 1, 1));
    full_args a;
    a.types = {9};
    a.projected = 2.0;
    a.note = "note";
    a.info = new KEPXPMI_GEOM_TOL_INFO(L"note", display);
    ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance(face, a);
    // Remembered before the state is noted, so the check after the roll-back compares against the
    // original row and not against an equal copy.
    const KEPXPMI_GEOM_TOL_ROW* first = row_at(tol, 0);
    DELTA_STATE* state = nullptr;
    ASSERT_TRUE(api_note_state(state).ok());
    // Changes the attribute after the noted state, so that there is something to roll back. The
    // split that follows makes a second tolerance within the same step.
    tol->set_geom_tol_row_count(0);
    ENTITY* piece = nullptr;
    ASSERT_TRUE(api_split_entity(face, piece).ok());
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_EQ(tol->get_geom_tol_row_count(), 1);
    EXPECT_EQ(row_at(tol, 0), first);
    EXPECT_EQ(tol->get_display_properties(), display);
    EXPECT_STREQ(tol->get_note(), "note");
    // A negative count rolls forward again. The row count returns to 0 and the piece is back, so
    // both faces are deleted below.
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_EQ(tol->get_geom_tol_row_count(), 0);
    EXPECT_EQ(tol->get_display_properties(), display);
    api_del_entity(piece);
    api_del_entity(face);
}

// Each case supplies a function that builds a referrer and its target, and one that tells whether
// the referrer still names that target. The shared check then takes them through the losses and
// roll-backs.
TEST_F(GeomTolTest, ItsReferencesComeThroughEveryLossSequence) {
    const std::vector<reference_case> cases = {
        {"tolerance row",
         [] {
             reference_model m;
             auto* face = new FACE();
             full_args a;
             a.types = {9};
             a.projected = 1.0;
             ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance(face, a);
             m.referrer = tol;
             // The cast is needed because row_at hands out a const row, while the model keeps a
             // target that can be changed.
             m.target = const_cast<KEPXPMI_GEOM_TOL_ROW*>(row_at(tol, 0));
             m.tops = {face};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return row_at(static_cast<const ATTRIB_KEPXPMI_GEOM_TOL*>(referrer), 0) == target;
         },
         true},
        {"tolerance display properties",
         [] {
             reference_model m;
             auto* face = new FACE();
             KEPXPMI_DISPLAY_PROPERTIES* display = display_at(KEPposition(1, 1, 1));
             full_args a;
             a.info = new KEPXPMI_GEOM_TOL_INFO(L"t", display);
             m.referrer = tolerance(face, a);
             m.target = display;
             m.tops = {face};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             const auto* tol = static_cast<const ATTRIB_KEPXPMI_GEOM_TOL*>(referrer);
             // The info is tested first because the attribute may have none at the moment of the
             // question, and that counts as not naming the target.
             return tol->get_info() != nullptr && tol->get_info()->GetDisplayProperties() == target;
         },
         true},
        {"tolerance frame",
         [] {
             reference_model m;
             auto* face = new FACE();
             auto* drf = new KEPXPMI_DRF();
             full_args a;
             a.drf = drf;
             ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance(face, a);
             m.referrer = tol;
             m.target = drf;
             // The frame is a top of its own because it does not go with the tolerance. The row
             // and the display properties above are reached through the face alone.
             m.tops = {face, drf};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return static_cast<const ATTRIB_KEPXPMI_GEOM_TOL*>(referrer)->get_drf() == target;
         }},
    };
    for (const reference_case& c : cases)
        check_reference_lifetimes(c);
}

}  // namespace
