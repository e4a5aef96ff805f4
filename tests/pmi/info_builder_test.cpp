// The info builder's frame, the extended-info conversion it uses, and named positions.

#include <string>
#include <vector>

#include "presentation_test_support.hxx"

// An attribute derived from the extended-info attribute: the builder must not take it for one.
VEXO_DECLARE_ENTITY_GLOBALS(TEST_DERIVED_EXTENDED_INFO, )
class TEST_DERIVED_EXTENDED_INFO : public KEPXPMI_EXTENDED_INFO {
    VEXO_DECLARE_ENTITY(TEST_DERIVED_EXTENDED_INFO, KEPXPMI_EXTENDED_INFO)

    TEST_DERIVED_EXTENDED_INFO() = default;
    using KEPXPMI_EXTENDED_INFO::KEPXPMI_EXTENDED_INFO;

  protected:
    // The destructor is protected, so code outside the class can neither delete one directly nor
    // put one on the stack. The tests attach each one to a face and delete the face.
    ~TEST_DERIVED_EXTENDED_INFO() override = default;
};
VEXO_DEFINE_ENTITY(TEST_DERIVED_EXTENDED_INFO, KEPXPMI_EXTENDED_INFO, "test_derived_extended_info",
                   KEPXPMI_EXTENDED_INFO_subclasses)
VEXO_DEFINE_NO_FIELDS(TEST_DERIVED_EXTENDED_INFO)

namespace {

class InfoBuilderTest : public LeakCheckedTest {};

// Proves the premise of the derived cases further down: the is_ test accepts the derived class,
// while its own type, identity level 0, is a different one. Code that must find only the exact
// class therefore cannot rely on the is_ test.
TEST_F(InfoBuilderTest, DerivedTestClassAnswersTheExtendedInfoTypeTest) {
    auto* face = new FACE();
    auto* derived =
        new TEST_DERIVED_EXTENDED_INFO(face, KEPposition(), KEPvector(), KEPvector(), VOID_LIST());
    EXPECT_TRUE(is_KEPXPMI_EXTENDED_INFO(derived));
    EXPECT_NE(derived->identity(0), KEPXPMI_EXTENDED_INFO_TYPE);
    // Only the face is deleted, because the attribute hangs from it and goes with it.
    api_del_entity(face);
}

// Runs with both states of the in-out record pointer, null and already set. A null object must
// answer 0 and write to neither, so a caller's pointer keeps its value.
TEST_F(InfoBuilderTest, NullObjectAnswersZeroAndLeavesTheRecord) {
    KEPXPMI_INFO* record = nullptr;
    EXPECT_EQ(BuildPMIInfo(nullptr, nullptr, record), 0);
    EXPECT_EQ(record, nullptr);
    KEPXPMI_INFO existing;
    record = &existing;
    EXPECT_EQ(BuildPMIInfo(nullptr, nullptr, record), 0);
    EXPECT_EQ(record, &existing);
}

// The face carries an exact extended info with a leader, so there is something that could be
// converted. A record that the caller already has must still stop any conversion: the pointer
// stays the same and its display properties stay null.
TEST_F(InfoBuilderTest, ExistingRecordIsLeftUnchanged) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    auto* face = new FACE();
    new KEPXPMI_EXTENDED_INFO(face, KEPposition(1, 2, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                              leader_list({leader}));
    auto* text_properties = new KEPXPMI_TEXT_PROPERTIES();
    KEPXPMI_INFO existing;
    KEPXPMI_INFO* record = &existing;
    // The baseline is taken after all the setup, so only blocks that BuildPMIInfo itself leaves
    // allocated can change the count.
    const long blocks = mmgr_live_blocks();
    EXPECT_EQ(BuildPMIInfo(face, text_properties, record), 1);
    EXPECT_EQ(record, &existing);
    EXPECT_EQ(existing.GetDisplayProperties(), nullptr);
    EXPECT_EQ(mmgr_live_blocks(), blocks) << "nothing was made";
    // The extended info is not listed because it is attached to the face. The leader and the text
    // properties are entities of their own and have to be deleted separately.
    for (ENTITY* e : std::vector<ENTITY*>{face, leader, text_properties})
        api_del_entity(e);
}

// None of these keeps an info record, so none gets one, and no display properties are made
// from its extended-info attribute: nothing would refer to them.
TEST_F(InfoBuilderTest, ObjectsOfOtherClassesGetNoRecordAndNoDisplayProperties) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    auto* face = new FACE();
    auto* pmi_attribute = new ATTRIB_KEPXPMI(face);
    auto* dp = new KEPXPMI_DISPLAY_PROPERTIES();
    // A mix of kinds on purpose: a topology entity, an attribute, the display properties and a
    // leader. Each gets an exact extended info below, so a missing record cannot be explained by
    // missing input.
    const std::vector<ENTITY*> objects = {face, pmi_attribute, dp, leader};
    for (ENTITY* object : objects)
        new KEPXPMI_EXTENDED_INFO(object, KEPposition(1, 2, 3), KEPvector(0, 0, 1),
                                  KEPvector(1, 0, 0), leader_list({leader}));
    for (ENTITY* object : objects) {
        SCOPED_TRACE(object->type_name());
        KEPXPMI_INFO* record = nullptr;
        const long blocks = mmgr_live_blocks();
        // The answer is 1 although no record results. It tells that an object was given, not that
        // a record was made, so a caller has to look at the pointer as well.
        EXPECT_EQ(BuildPMIInfo(object, nullptr, record), 1);
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(mmgr_live_blocks(), blocks);
    }
    // The PMI attribute is left out because it belongs to the face and is deleted with it.
    for (ENTITY* e : std::vector<ENTITY*>{face, dp, leader})
        api_del_entity(e);
}

// --- Extended info to display properties ----------------------------------------------------

struct attached {
    // Chooses the class that attach() makes: the test's derived one when true, the exact extended
    // info when false.
    bool derived;
    double x;  // display point (x, 0, 0)
};

// The two classes get different directions, so a result shows which kind it was read from: normal
// (0,1,0) with primary direction (0,0,1) for the exact class, (0,0,1) with (1,0,0) for the derived
// one. The display point then tells attributes of the same class apart.
void attach(ENTITY* owner, const attached& a, const VOID_LIST& leaders) {
    const KEPposition point(a.x, 0, 0);
    if (a.derived)
        new TEST_DERIVED_EXTENDED_INFO(owner, point, KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                                       leaders);
    else
        new KEPXPMI_EXTENDED_INFO(owner, point, KEPvector(0, 1, 0), KEPvector(0, 0, 1), leaders);
}

// The chain is attached in the order listed, and the first attribute of exactly the extended-info
// class must win. With 6 exact, 4 derived and 7 exact the point is (6,0,0); with 4 derived and 5
// exact the search has to step over the derived one and give (5,0,0).
TEST_F(InfoBuilderTest, DisplayPropertiesComeFromTheFirstExactExtendedInfo) {
    struct conversion_case {
        const char* name;
        std::vector<attached> chain;
        double expected_x;  // negative: no display properties
    };
    const std::vector<conversion_case> cases = {
        {"no attribute", {}, -1},
        {"exact", {{false, 4}}, 4},
        {"derived only", {{true, 4}}, -1},
        {"derived before exact", {{true, 4}, {false, 5}}, 5},
        {"two exact", {{false, 6}, {true, 4}, {false, 7}}, 6},
    };
    // Made once and shared by all ten runs, five chains with and without text properties. Deleting
    // a run's face and display properties must therefore leave the leaders and the text properties
    // alive for the next run.
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    auto* text_properties = new KEPXPMI_TEXT_PROPERTIES();
    for (const conversion_case& c : cases) {
        // The cast gives both elements of the braced list one type, without which the loop could
        // not deduce the type of the list.
        for (KEPXPMI_TEXT_PROPERTIES* given :
             {text_properties, (KEPXPMI_TEXT_PROPERTIES*)nullptr}) {
            SCOPED_TRACE(std::string(c.name) + (given ? " with text properties" : ""));
            auto* face = new FACE();
            // Puts an attribute of another kind on the face before the chain, so the search also
            // has to pass over that. Even the "no attribute" case has this one.
            api_add_generic_named_attribute(face, "unrelated", 3);
            // The leaders go in as second, first, the reverse of the order they were made in, so
            // that the check further down also catches a result that reorders them.
            for (const attached& a : c.chain)
                attach(face, a, leader_list({second, first}));
            KEPXPMI_DISPLAY_PROPERTIES* dp = DisplayPropertiesFromExtendedInfo(face, given);
            if (c.expected_x < 0) {
                EXPECT_EQ(dp, nullptr);
            } else {
                ASSERT_NE(dp, nullptr);
                // The new display properties own a record that must point back to them.
                EXPECT_EQ(dp->get_record()->owner(), dp);
                EXPECT_EQ(dp->get_disp_pt(), KEPposition(c.expected_x, 0, 0));
                EXPECT_EQ(dp->get_disp_plane_normal(), KEPvector(0, 1, 0));
                EXPECT_EQ(dp->get_primary_direction(), KEPvector(0, 0, 1));
                EXPECT_EQ(leaders_of(dp->get_leaders()),
                          (std::vector<KEPXPMI_LEADER_GEN*>{second, first}))
                    << "the same leader entities, not copies";
                EXPECT_EQ(dp->get_text_properties(), given);
                // The display properties are not attached to the face they were made from, so they
                // need a delete of their own.
                api_del_entity(dp);
            }
            api_del_entity(face);
        }
    }
    // A null owner gives null display properties, even when text properties are passed.
    EXPECT_EQ(DisplayPropertiesFromExtendedInfo(nullptr, text_properties), nullptr);
    for (ENTITY* e : std::vector<ENTITY*>{first, second, text_properties})
        api_del_entity(e);
}

// --- Named positions ------------------------------------------------------------------------

TEST_F(InfoBuilderTest, NamedPositionIsReadOnlyFromAPositionAttribute) {
    // The face holds one position, one integer and one string, each under its own name. A lookup
    // must match both the name and the type of the value: the string "5 6 7" looks like
    // coordinates but is not to be parsed into a position.
    auto* face = new FACE();
    api_add_generic_named_attribute(face, "KEPATTRIB_DIMEXTLN1STPT", KEPposition(1, 2, 3));
    api_add_generic_named_attribute(face, "an integer", 4);
    api_add_generic_named_attribute(face, "a string", "5 6 7");
    struct named_case {
        const ENTITY* entity;
        const char* name;
        bool found;
    };
    const std::vector<named_case> cases = {
        {face, "KEPATTRIB_DIMEXTLN1STPT", true},
        {face, "KEPATTRIB_DIMEXTLN2STPT", false},
        {face, "an integer", false},
        {face, "a string", false},
        {face, nullptr, false},
        {nullptr, "KEPATTRIB_DIMEXTLN1STPT", false},
    };
    for (const named_case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null name");
        // Starts from a value that none of the attributes holds, so the last check can tell an
        // output left alone from one that was overwritten. A failed lookup has to keep (-1,-1,-1).
        KEPposition position(-1, -1, -1);
        EXPECT_EQ(GetNamedPosition(c.entity, c.name, position) != 0, c.found);
        EXPECT_EQ(position, c.found ? KEPposition(1, 2, 3) : KEPposition(-1, -1, -1));
    }
    api_del_entity(face);
}

// An object without info keeps where it is shown in its extended info, which a transform does not
// move: each object transformed makes its info first, so that its display properties move with
// it whatever class it is and whenever they are asked for.
TEST_F(InfoBuilderTest, AnObjectTransformedBeforeItsInfoIsMadeIsShownWhereTheTransformPutIt) {
    struct object_case {
        const char* name;
        // The object on the face, to carry the extended info.
        ENTITY* (*make)(FACE* face);
        // Casts to the concrete class before asking, so it must be given the object that make() of
        // the same row returned.
        KEPXPMI_DISPLAY_PROPERTIES* (*display)(ENTITY* object);
    };
    const object_case cases[] = {
        {"text note", [](FACE* face) -> ENTITY* { return new ATTRIB_KEPXPMI_TEXT(face, "note"); },
         [](ENTITY* o) { return static_cast<ATTRIB_KEPXPMI_TEXT*>(o)->get_display_properties(); }},
        {"roughness", [](FACE* face) -> ENTITY* { return new ATTRIB_KEPXPMI_ROUGHNESS(face); },
         [](ENTITY* o) {
             return static_cast<ATTRIB_KEPXPMI_ROUGHNESS*>(o)->get_display_properties();
         }},
        {"geometric tolerance",
         [](FACE* face) -> ENTITY* { return new ATTRIB_KEPXPMI_GEOM_TOL(face); },
         [](ENTITY* o) {
             return static_cast<ATTRIB_KEPXPMI_GEOM_TOL*>(o)->get_display_properties();
         }},
        {"datum",
         [](FACE* face) -> ENTITY* {
             // The datum itself is returned, not the attribute that ties it to the face, because
             // the datum is what carries the extended info and answers for the display properties.
             auto* datum = new KEPXPMI_DATUM("A");
             new ATTRIB_KEPXPMI_DATUM(face, datum);
             return datum;
         },
         [](ENTITY* o) { return static_cast<KEPXPMI_DATUM*>(o)->get_display_properties(); }},
        {"datum target",
         [](FACE* face) -> ENTITY* {
             // As with the datum, the target is the object under test and the attribute only links
             // it to the face.
             auto* target = new KEPXPMI_DATUMTGT(face, nullptr, datum_target_type{}, nullptr,
                                                 nullptr, "T", "n");
             new ATTRIB_KEPXPMI_DATUM_TARGET(face, target);
             return target;
         },
         [](ENTITY* o) { return static_cast<KEPXPMI_DATUMTGT*>(o)->get_display_properties(); }},
        {"flag note", [](FACE* face) -> ENTITY* { return new ATTRIB_KEPXPMI_FLAGNOTE(face); },
         [](ENTITY* o) {
             return static_cast<ATTRIB_KEPXPMI_FLAGNOTE*>(o)->get_display_properties();
         }},
    };
    for (const object_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* body = new BODY();
        auto* face = new FACE(body);
        ENTITY* object = c.make(face);
        KEPXPMI_LEADER_GEN* leader = leader_to(4);
        new KEPXPMI_EXTENDED_INFO(object, KEPposition(1, 2, 3), KEPvector(0, 0, 1),
                                  KEPvector(1, 0, 0), leader_list({leader}));
        // The body carries the attributes along; a collection moves on its own.
        ENTITY* moved = is_KEPCOLLECTION(object) ? object : static_cast<ENTITY*>(body);
        // Moves by 5 along z before anything has asked for display properties. Asking earlier
        // would make the info ahead of the move and miss the case being tested.
        ASSERT_TRUE(api_transform_entity(moved, translate_transf(KEPvector(0, 0, 5))).ok());
        const KEPXPMI_DISPLAY_PROPERTIES* display = c.display(object);
        EXPECT_NE(display, nullptr);
        // A null result is recorded without leaving the test, so the cleanup below still runs and
        // the remaining classes are still tried.
        if (display != nullptr) {
            // The extended info was given (1,2,3), and the shift of 5 in z makes that (1,2,8). A z
            // of 3 would mean that the info was made after the move from the unmoved values.
            EXPECT_EQ(display->get_disp_pt(), KEPposition(1, 2, 8));
        }
        // The leader is neither the entity handed to the transform nor a part of the body, so it
        // has to move through the object that refers to it, and just once: z is 5, not 10.
        EXPECT_EQ(leader->get_tail_pt(), KEPposition(4, 0, 5));
        ENTITY_LIST all;
        // The object can be an attribute on the body's face or a separate entity that such an
        // attribute refers to, so it is listed beside the body in either case.
        for (ENTITY* e : std::vector<ENTITY*>{object, body, leader})
            all.add(e);
        delete_all(all);
    }
}

// The extended info of an object of the older form is its own attribute, which a split of the
// object's owner does not take along: the object on the new piece is shown where the original is
// only when the original makes its info first, as a datum does.
TEST_F(InfoBuilderTest, AnOlderObjectOnASplitPieceIsShownWhereTheOriginalIs) {
    struct object_case {
        const char* name;
        ATTRIB* (*make)(FACE* face);
        // Takes a face rather than the object, because the piece has an attribute of its own.
        // Looking it up by class lets the same function serve the original face and the piece.
        KEPXPMI_DISPLAY_PROPERTIES* (*display)(const FACE* face);
    };
    const object_case cases[] = {
        {"text note", [](FACE* face) -> ATTRIB* { return new ATTRIB_KEPXPMI_TEXT(face, "note"); },
         [](const FACE* face) {
             return static_cast<ATTRIB_KEPXPMI_TEXT*>(
                        find_attrib(face, ATTRIB_KEPXPMI_TYPE, ATTRIB_KEPXPMI_TEXT_TYPE))
                 ->get_display_properties();
         }},
        {"roughness", [](FACE* face) -> ATTRIB* { return new ATTRIB_KEPXPMI_ROUGHNESS(face); },
         [](const FACE* face) {
             return static_cast<ATTRIB_KEPXPMI_ROUGHNESS*>(
                        find_attrib(face, ATTRIB_KEPXPMI_TYPE, ATTRIB_KEPXPMI_ROUGHNESS_TYPE))
                 ->get_display_properties();
         }},
        {"geometric tolerance",
         [](FACE* face) -> ATTRIB* { return new ATTRIB_KEPXPMI_GEOM_TOL(face); },
         [](const FACE* face) {
             return static_cast<ATTRIB_KEPXPMI_GEOM_TOL*>(
                        find_attrib(face, ATTRIB_KEPXPMI_TYPE, ATTRIB_KEPXPMI_GEOM_TOL_TYPE))
                 ->get_display_properties();
         }},
        {"flag note", [](FACE* face) -> ATTRIB* { return new ATTRIB_KEPXPMI_FLAGNOTE(face); },
         [](const FACE* face) {
             return static_cast<ATTRIB_KEPXPMI_FLAGNOTE*>(
                        find_attrib(face, ATTRIB_KEPXPMI_TYPE, ATTRIB_KEPXPMI_FLAGNOTE_TYPE))
                 ->get_display_properties();
         }},
    };
    for (const object_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* body = new BODY();
        auto* face = new FACE(body);
        KEPXPMI_LEADER_GEN* leader = leader_to(4);
        // The extended info is attached to the PMI attribute, not to the face, and before the
        // split, so that the original has something to make its info from when the split reaches
        // it.
        new KEPXPMI_EXTENDED_INFO(c.make(face), KEPposition(1, 2, 3), KEPvector(0, 0, 1),
                                  KEPvector(1, 0, 0), leader_list({leader}));
        ENTITY* piece = nullptr;
        ASSERT_TRUE(api_split_entity(face, piece).ok());
        const KEPXPMI_DISPLAY_PROPERTIES* shown = c.display(static_cast<FACE*>(piece));
        EXPECT_NE(shown, nullptr);
        if (shown != nullptr) {
            // The two faces must not share one display properties entity, although both show the
            // same point.
            EXPECT_NE(shown, c.display(face));
            EXPECT_EQ(shown->get_disp_pt(), KEPposition(1, 2, 3));
            // Stops the test here when the count is wrong, because the next line reads the leader
            // at index 0.
            ASSERT_EQ(shown->get_leaders().count(), 1);
            EXPECT_NE(leader_at(shown->get_leaders(), 0), leader) << "a leader of its own";
        }
        api_del_entity(body);
    }
}

}  // namespace
