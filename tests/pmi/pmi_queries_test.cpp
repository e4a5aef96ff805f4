// Finding PMI attributes on entities and on component entities, reading integer named
// attributes, and telling groups apart (KEPIVexoPMIUtils and the four finders).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kepxpmi/kepxpmi.hxx"
#include "test_support.hxx"

namespace {

// Adds nothing to the leak check. It gives the tests one suite name and ComponentQueriesTest a
// base, so what a test makes has to be deleted before it ends.
class PmiQueriesTest : public LeakCheckedTest {};

// A face whose chain holds, in order: an integer, a text note, a string, a datum attribute, a
// real, a roughness symbol, a geometric tolerance and a position.
struct annotated_face {
    // Members are initialized in the order they are declared, so the body must stay above the face
    // that is made from it.
    BODY* body = new BODY();
    FACE* face = new FACE(body);
    // The datum is named by an attribute but does not hang on the body, so the destructor deletes
    // it separately.
    KEPXPMI_DATUM* datum = new KEPXPMI_DATUM("A");
    ATTRIB_KEPXPMI_TEXT* text = nullptr;
    ATTRIB_KEPXPMI_DATUM* datum_attribute = nullptr;
    ATTRIB_KEPXPMI_ROUGHNESS* roughness = nullptr;
    ATTRIB_KEPXPMI_GEOM_TOL* tolerance = nullptr;

    // The order of these calls is the order of the chain, and the tests depend on it. Other
    // attributes stand before, between and after the PMI ones, so a search has to pass over them
    // at the start, in the middle and at the end.
    annotated_face() {
        api_add_generic_named_attribute(face, "count", 2);
        text = new ATTRIB_KEPXPMI_TEXT(face, "note");
        api_add_generic_named_attribute(face, "label", "x");
        datum_attribute = new ATTRIB_KEPXPMI_DATUM(face, datum);
        api_add_generic_named_attribute(face, "size", 1.5);
        roughness = new ATTRIB_KEPXPMI_ROUGHNESS(face);
        // Follows the roughness directly, so the walk also meets two PMI attributes with nothing
        // between them.
        tolerance = new ATTRIB_KEPXPMI_GEOM_TOL(face);
        api_add_generic_named_attribute(face, "where", KEPposition(1, 2, 3));
    }
    ~annotated_face() {
        // The body goes first and takes the attribute that names the datum with it.
        api_del_entity(body);
        api_del_entity(datum);
    }
};

TEST_F(PmiQueriesTest, FirstAndNextPmiAttributesPassOverOthers) {
    annotated_face m;
    const std::vector<const ATTRIB_KEPXPMI*> expected = {m.text, m.datum_attribute, m.roughness,
                                                         m.tolerance};
    std::vector<const ATTRIB_KEPXPMI*> found;
    // Each attribute found is the starting point for the next search, and null ends the walk. The
    // four results must come in the order of the chain.
    for (const ATTRIB_KEPXPMI* a = KEPIVexoPMIUtils::GetFirstKEPXPMIAttribFromENTITY(m.face);
         a != nullptr; a = KEPIVexoPMIUtils::GetNextKEPXPMIAttribFromENTITY(m.face, a))
        found.push_back(a);
    // After the last one a position follows, which is no PMI.
    EXPECT_EQ(found, expected);
    // No entity, an entity without attributes and no starting attribute all give null and raise no
    // error.
    EXPECT_EQ(KEPIVexoPMIUtils::GetFirstKEPXPMIAttribFromENTITY(nullptr), nullptr);
    EXPECT_EQ(KEPIVexoPMIUtils::GetFirstKEPXPMIAttribFromENTITY(m.body), nullptr);
    EXPECT_EQ(KEPIVexoPMIUtils::GetNextKEPXPMIAttribFromENTITY(m.face, nullptr), nullptr);
}

TEST_F(PmiQueriesTest, EachFinderGivesTheFirstAttributeOfItsClass) {
    annotated_face m;
    // Added at the end of the chain, behind the first text, so a finder that kept the last match
    // would return this one.
    ATTRIB_KEPXPMI_TEXT* second_text = new ATTRIB_KEPXPMI_TEXT(m.face, "second");
    ATTRIB_KEPXPMI_DATUM* datum = nullptr;
    ATTRIB_KEPXPMI_GEOM_TOL* tolerance = nullptr;
    ATTRIB_KEPXPMI_ROUGHNESS* roughness = nullptr;
    ATTRIB_KEPXPMI_TEXT* text = nullptr;
    // The finders return 1 when they find something and 0 otherwise, and hand the attribute back
    // through the reference.
    EXPECT_EQ(get_datum_attribute(m.face, datum), 1);
    EXPECT_EQ(datum, m.datum_attribute);
    EXPECT_EQ(get_geomtol_attribute(m.face, tolerance), 1);
    EXPECT_EQ(tolerance, m.tolerance);
    EXPECT_EQ(get_roughness_attribute(m.face, roughness), 1);
    EXPECT_EQ(roughness, m.roughness);
    EXPECT_EQ(get_text_attribute(m.face, text), 1);
    EXPECT_EQ(text, m.text);
    EXPECT_NE(text, second_text);

    // Nothing found leaves the reference as it was.
    const struct {
        const char* what;
        const ENTITY* entity;
    } empty[] = {{"no entity", nullptr}, {"no attributes", m.body}};
    for (const auto& e : empty) {
        SCOPED_TRACE(e.what);
        // The references start out pointing at real attributes, so a finder that cleared them to
        // null on failure would be noticed.
        ATTRIB_KEPXPMI_DATUM* kept_datum = m.datum_attribute;
        ATTRIB_KEPXPMI_GEOM_TOL* kept_tolerance = m.tolerance;
        ATTRIB_KEPXPMI_ROUGHNESS* kept_roughness = m.roughness;
        ATTRIB_KEPXPMI_TEXT* kept_text = m.text;
        EXPECT_EQ(get_datum_attribute(e.entity, kept_datum), 0);
        EXPECT_EQ(get_geomtol_attribute(e.entity, kept_tolerance), 0);
        EXPECT_EQ(get_roughness_attribute(e.entity, kept_roughness), 0);
        EXPECT_EQ(get_text_attribute(e.entity, kept_text), 0);
        EXPECT_EQ(kept_datum, m.datum_attribute);
        EXPECT_EQ(kept_tolerance, m.tolerance);
        EXPECT_EQ(kept_roughness, m.roughness);
        EXPECT_EQ(kept_text, m.text);
    }
}

TEST_F(PmiQueriesTest, FinderPassesOverOtherPmiClasses) {
    BODY* body = new BODY();
    KEPXPMI_DATUM* datum = new KEPXPMI_DATUM("B");
    // The datum attribute comes first on purpose: a finder that looked only at the first PMI
    // attribute would miss the text behind it.
    new ATTRIB_KEPXPMI_DATUM(body, datum);
    ATTRIB_KEPXPMI_TEXT* text = new ATTRIB_KEPXPMI_TEXT(body, "after the datum");
    ATTRIB_KEPXPMI_TEXT* found = nullptr;
    EXPECT_EQ(get_text_attribute(body, found), 1);
    EXPECT_EQ(found, text);
    ATTRIB_KEPXPMI_ROUGHNESS* roughness = nullptr;
    EXPECT_EQ(get_roughness_attribute(body, roughness), 0);
    EXPECT_EQ(roughness, nullptr);
    api_del_entity(body);
    api_del_entity(datum);
}

TEST_F(PmiQueriesTest, IntegerAttributeIsReadWhenFoundAndLeftAloneOtherwise) {
    annotated_face m;
    const struct {
        const char* what;
        const ENTITY* entity;
        const char* name;
        // True does not mean that an integer was found. A missing name, a string and a real all
        // answer true and leave the value alone; only a null entity or a null name answers false.
        bool answer;
        int value;  // starting from 99
    } cases[] = {
        {"an integer", m.face, "count", true, 2},   {"no such name", m.face, "absent", true, 99},
        {"a string", m.face, "label", true, 99},    {"a real", m.face, "size", true, 99},
        {"no entity", nullptr, "count", false, 99}, {"no name", m.face, nullptr, false, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, so 99 afterwards means that nothing was written. The integer
        // "count" turns it into 2.
        int value = 99;
        EXPECT_EQ(KEPIVexoPMIUtils::GetIntegerAttribute(c.entity, c.name, value), c.answer);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(PmiQueriesTest, GroupTypesThreeAndSixAreManufacturingAndDrivingDimensions) {
    const struct {
        const char* what;
        // Puts the attribute that decides the kind on a new group, or does nothing for the case
        // without a type.
        std::function<void(KEPGROUP*)> mark;
        // The two answers exclude each other here: 6 is driving, 3 is manufacturing and 4 is
        // neither. The string "6" and an integer 6 under another name count for nothing, so both
        // the type and the full name must match.
        bool driving, manufacturing;
    } cases[] = {
        {"type 6",
         [](KEPGROUP* g) { api_add_generic_named_attribute(g, "ATTRIB_XVEXO_GROUP_TYPE", 6); },
         true, false},
        {"type 3",
         [](KEPGROUP* g) { api_add_generic_named_attribute(g, "ATTRIB_XVEXO_GROUP_TYPE", 3); },
         false, true},
        {"type 4",
         [](KEPGROUP* g) { api_add_generic_named_attribute(g, "ATTRIB_XVEXO_GROUP_TYPE", 4); },
         false, false},
        {"a string \"6\"",
         [](KEPGROUP* g) { api_add_generic_named_attribute(g, "ATTRIB_XVEXO_GROUP_TYPE", "6"); },
         false, false},
        {"another name", [](KEPGROUP* g) { api_add_generic_named_attribute(g, "GROUP_TYPE", 6); },
         false, false},
        {"no type", [](KEPGROUP*) {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new group for each case, so that no type attribute is left over from the one before.
        KEPGROUP* group = new KEPGROUP();
        c.mark(group);
        EXPECT_EQ(KEPIVexoPMIUtils::IsDrivingDimensionGroup(group), c.driving);
        EXPECT_EQ(KEPIVexoPMIUtils::IsManufacturing(group), c.manufacturing);
        api_del_entity(group);
    }
    // A null group belongs to neither kind and raises no error.
    EXPECT_FALSE(KEPIVexoPMIUtils::IsDrivingDimensionGroup(nullptr));
    EXPECT_FALSE(KEPIVexoPMIUtils::IsManufacturing(nullptr));
}

// A part of two faces placed twice in an assembly. The first face of the first placement has a
// property owner carrying a named integer and then a text note; the second face of the second
// placement one carrying only a named string.
class ComponentQueriesTest : public PmiQueriesTest {
  protected:
    void SetUp() override {
        PmiQueriesTest::SetUp();
        body_ = new BODY();
        faces_[0] = new FACE(body_);
        faces_[1] = new FACE(body_);
        part_ = std::make_unique<asm_model>();
        assembly_ = std::make_unique<asm_model>();
        part_->add_body(body_);
        // The same part is placed twice, first where it is and then 10 along x, so each face has
        // two component entities.
        first_ = assembly_->add_component(part_.get(), KEPtransf());
        second_ = assembly_->add_component(part_.get(), translate_transf(KEPvector(10, 0, 0)));
        annotated_ = component_entity_of(faces_[0], first_);
        named_only_ = component_entity_of(faces_[1], second_);
        // The same face as annotated_, but in the other placement. It shows that a note on one
        // placement does not appear on the other.
        bare_ = component_entity_of(faces_[0], second_);
        // property_owner_of is called for annotated_ and named_only_ but not for bare_, which
        // therefore has no property owner when a test begins.
        ATTRIB_COMPONENT_ENTITY_PROP_OWNER* owner = property_owner_of(annotated_);
        // The integer goes before the text, so the search on the property owner has to pass over
        // an attribute that is no PMI.
        api_add_generic_named_attribute(owner, "count", 1);
        text_ = new ATTRIB_KEPXPMI_TEXT(owner, "on the first placement");
        api_add_generic_named_attribute(property_owner_of(named_only_), "label", "x");
    }
    // The assembly goes before the part it places.
    void TearDown() override {
        assembly_.reset();
        part_.reset();
        // The body goes last, after the models that use it, and before the base class ends the
        // test.
        api_del_entity(body_);
        PmiQueriesTest::TearDown();
    }

    BODY* body_ = nullptr;
    FACE* faces_[2] = {};
    // The two models are owned here. The handles below are plain pointers that the fixture does
    // not delete.
    std::unique_ptr<asm_model> part_;
    std::unique_ptr<asm_model> assembly_;
    component_handle* first_ = nullptr;
    component_handle* second_ = nullptr;
    component_entity_handle* annotated_ = nullptr;
    component_entity_handle* named_only_ = nullptr;
    component_entity_handle* bare_ = nullptr;
    ATTRIB_KEPXPMI_TEXT* text_ = nullptr;
};

TEST_F(ComponentQueriesTest, FirstPmiAttributeOfAComponentEntityIsOnItsPropertyOwner) {
    EXPECT_EQ(KEPIVexoPMIUtils::GetFirstKEPXPMIAttribFromComponentEntity(annotated_), text_);
    // Here a property owner exists but holds only a string, while bare_ has no owner at all. Both
    // give null.
    EXPECT_EQ(KEPIVexoPMIUtils::GetFirstKEPXPMIAttribFromComponentEntity(named_only_), nullptr);
    EXPECT_EQ(KEPIVexoPMIUtils::GetFirstKEPXPMIAttribFromComponentEntity(bare_), nullptr);
    EXPECT_EQ(KEPIVexoPMIUtils::GetFirstKEPXPMIAttribFromComponentEntity(nullptr), nullptr);
    // Asking makes no property owner.
    EXPECT_EQ(bare_->property_owner(), nullptr);
}

TEST_F(ComponentQueriesTest, AHandleWhoseModelIsGoneRaisesTheKernelsError) {
    // The lost property owner keeps its handle until the history is pruned.
    assembly_.reset();
    try {
        KEPIVexoPMIUtils::GetFirstKEPXPMIAttribFromComponentEntity(annotated_);
        // Reached only when the call returns normally. An exception of another type is not caught
        // here and fails the test as well.
        ADD_FAILURE() << "no error raised";
    } catch (const vexo_exception& e) {
        EXPECT_EQ(e.number(), VEXO_ERR_ARGUMENT);
    }
}

TEST_F(ComponentQueriesTest, ModelGivesTheComponentEntitiesThatCarryPmi) {
    component_entity_handle_list found;
    ASSERT_TRUE(KEPIVexoPMIUtils::GetPMIComponentEntitiesFromModel(assembly_.get(), found).ok());
    // The entity named_only_ also has a property owner, but without PMI it is left out.
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(found[0], annotated_);
}

TEST_F(ComponentQueriesTest, CollectionGivesTheComponentEntitiesOfItsPropertyOwners) {
    // A face stands between the two property owners and must be passed over. The results keep the
    // order of the members, and named_only_ is among them because this query does not ask for PMI.
    ENTITY_LIST members;
    members.add(named_only_->property_owner());
    members.add(faces_[0]);
    members.add(annotated_->property_owner());
    KEPCOLLECTION* collection = new KEPCOLLECTION(members);
    component_entity_handle_list found;
    ASSERT_TRUE(
        KEPIVexoPMIUtils::GetComponentEntitiesFromCollection(collection, assembly_.get(), found)
            .ok());
    ASSERT_EQ(found.count(), 2);
    EXPECT_EQ(found[0], named_only_);
    EXPECT_EQ(found[1], annotated_);
    // The same collection asked for the part's model succeeds with an empty list, as both
    // component entities belong to the assembly.
    component_entity_handle_list none;
    ASSERT_TRUE(
        KEPIVexoPMIUtils::GetComponentEntitiesFromCollection(collection, part_.get(), none).ok());
    EXPECT_EQ(none.count(), 0);
    // Deleted while the property owners it lists still exist; the models go later, in TearDown.
    api_del_entity(collection);
}

}  // namespace
