// The display properties entity: its file record, versions, transforms, clones, kernel copies,
// roll-back and debug numbering.

#include <string>
#include <vector>

#include "presentation_test_support.hxx"

namespace {

// Builds display properties entities by hand, with leaders and text properties, puts them through
// save, restore, transform, clone, copy, split, delete and roll-back, and compares what the
// getters then answer. Two kinds of check recur: pointer comparison tells whether two entities
// share a leader or a record, and value comparison through the helpers below tells whether
// separate ones hold the same data. Each test makes its own entities and sees to it that they are
// gone at the end, either by deleting them or by deleting the last record that names them.
class DisplayPropertiesTest : public LeakCheckedTest {};

// The three values differ, so a swapped channel shows, and each is exact in binary, so it survives
// a text save and can be compared with EXPECT_EQ.
const double colour[3] = {0.5, 0.25, 1.0};

// Returns a new entity on each call. The arguments reappear in the same order in the golden
// record, `3 0 1 0 1 0 0 0.8 12.5 2.5 0.5 0.25 1`. A caller that names it in a record need not
// delete it separately, since it goes with the last record naming it.
KEPXPMI_TEXT_PROPERTIES* bold_text_properties() {
    return new KEPXPMI_TEXT_PROPERTIES(
        new KEPXPMI_TEXT_PROPERTIES_INFO(3, 0, 1, 0, 1, 0, 0, 0.8, 12.5, 2.5, colour));
}

// Compares by value, so that a restored or cloned entity can be held against its source. Numbers
// must match exactly, without a tolerance. `expected` must not be null.
void expect_same_text_properties(const KEPXPMI_TEXT_PROPERTIES* expected,
                                 const KEPXPMI_TEXT_PROPERTIES* actual) {
    // An ASSERT in a helper returns from the helper alone: with a null `actual` the remaining
    // comparisons are skipped, but the calling test runs on.
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->get_font_type(), expected->get_font_type());
    EXPECT_EQ(actual->is_bold(), expected->is_bold());
    EXPECT_EQ(actual->is_underline(), expected->is_underline());
    EXPECT_EQ(actual->get_ratio(), expected->get_ratio());
    EXPECT_EQ(actual->get_slant(), expected->get_slant());
    EXPECT_EQ(actual->get_height(), expected->get_height());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(actual->get_color()[i], expected->get_color()[i]) << i;
}

// The heads and tails of a leader list, in order.
std::vector<KEPposition> ends_of(const VOID_LIST& leaders) {
    // Each leader adds two points, so leader i has its head at 2i and its tail at 2i + 1.
    // Comparing two such lists checks count, order and geometry at once, even when the leaders are
    // different entities.
    std::vector<KEPposition> ends;
    for (KEPXPMI_LEADER_GEN* leader : leaders_of(leaders)) {
        ends.push_back(leader->get_head_pt());
        ends.push_back(leader->get_tail_pt());
    }
    return ends;
}

// Deleting an entity may already have taken its leaders and text properties along, when its record
// was the last to name them. Skipping what is deleted lets a test list everything it made, owner
// first, without deleting anything twice. Null entries are allowed, as for missing text
// properties.
void delete_entities(const std::vector<ENTITY*>& entities) {
    for (ENTITY* e : entities) {
        if (e != nullptr && !e->is_deleted())
            api_del_entity(e);
    }
}

// Without a record every getter has to fall back to zero, an empty list or null instead of
// reaching through the null pointer.
TEST_F(DisplayPropertiesTest, EntityWithoutRecordAnswersNeutralValues) {
    auto* dp = new KEPXPMI_DISPLAY_PROPERTIES();
    EXPECT_EQ(dp->get_record(), nullptr);
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(0, 0, 0));
    EXPECT_EQ(dp->get_disp_plane_normal(), KEPvector(0, 0, 0));
    EXPECT_EQ(dp->get_primary_direction(), KEPvector(0, 0, 0));
    EXPECT_EQ(dp->get_leaders().count(), 0);
    EXPECT_EQ(dp->get_text_properties(), nullptr);
    // The transform has to succeed although there is nothing to move, and must not create a record
    // on the way, which the next check confirms.
    EXPECT_TRUE(api_transform_entity(dp, scale_transf(2)).ok());
    EXPECT_EQ(dp->get_record(), nullptr);
    api_del_entity(dp);
}

// The record is made first and learns its owner from the entity's constructor. From then on it
// goes with the entity, which is why only the entity is deleted here.
TEST_F(DisplayPropertiesTest, ConstructorMakesItTheRecordsOwner) {
    auto* record = new KEPXPMI_DISPLAY_PROPERTIES_INFO();
    auto* dp = new KEPXPMI_DISPLAY_PROPERTIES(record);
    EXPECT_EQ(dp->get_record(), record);
    EXPECT_EQ(record->owner(), dp);
    api_del_entity(dp);
}

// The copy constructor is shallow for what the record refers to: the copy gets a record and a
// position of its own, but names the same leader and the same text properties entity as the
// source.
TEST_F(DisplayPropertiesTest, CopyConstructorMakesANewEntityWithARecordOfItsOwn) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    KEPXPMI_TEXT_PROPERTIES* text_properties = bold_text_properties();
    auto* source = display_properties(KEPposition(1, 2, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                                      leader_list({leader}), text_properties);
    // Gives the source an attribute, as the check for a null attribute chain on the copy would
    // prove nothing if the source had none either. It is read again after the copy's deletion, to
    // show that it stayed.
    api_add_generic_named_attribute(source, "anchor", KEPposition(1, 0, 0));
    auto* copy = new KEPXPMI_DISPLAY_PROPERTIES(*source);
    ASSERT_NE(copy->get_record(), nullptr);
    EXPECT_NE(copy->get_record(), source->get_record());
    EXPECT_EQ(copy->get_record()->owner(), copy);
    EXPECT_EQ(source->get_record()->owner(), source);
    EXPECT_EQ(leaders_of(copy->get_leaders()), std::vector<KEPXPMI_LEADER_GEN*>{leader});
    EXPECT_EQ(copy->get_text_properties(), text_properties);
    EXPECT_EQ(copy->attrib(), nullptr) << "the source's attributes stay the source's";
    EXPECT_NE(copy->tag(), source->tag());

    // Only the source's position is checked after the move, because the leader is named by both
    // records and is not independent of the copy.
    ASSERT_TRUE(api_transform_entity(copy, translate_transf(KEPvector(1, 0, 0))).ok());
    EXPECT_EQ(source->get_disp_pt(), KEPposition(1, 2, 3));
    ASSERT_TRUE(api_del_entity(copy).ok());
    KEPposition anchor;
    EXPECT_TRUE(GetNamedPosition(source, "anchor", anchor));
    delete_entities({source, leader, text_properties});
}

// Records worked out by hand from the layout: the record flag and stamp, the owner (the entity
// itself), the position record behind its flag, the leader count and references, the text
// properties reference. The leaders and text properties follow as records 1, 2 and 3.
TEST_F(DisplayPropertiesTest, SavesTheRecordAsGoldenTokens) {
    ScopedFileInfo header("golden", "today");
    // `leader_to(n)` runs from the origin to (n, 0, 0), as the golden record `0 0 0 1 0 0` shows:
    // head first, then tail.
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    KEPXPMI_TEXT_PROPERTIES* text_properties = bold_text_properties();
    // The full case. Point, normal and primary direction all differ, so writing them in the wrong
    // order would change the record.
    auto* positioned =
        display_properties(KEPposition(1, 2.5, -3), KEPvector(0, 0, 1), KEPvector(0.6, 0.8, 0),
                           leader_list({first, second}), text_properties);
    // A record without a position: the position flag is 0, and neither the position's stamp nor
    // its nine numbers follow. The null text properties are written as `$-1`.
    auto* unpositioned = new KEPXPMI_DISPLAY_PROPERTIES(
        new KEPXPMI_DISPLAY_PROPERTIES_INFO(nullptr, leader_list({second}), nullptr));
    // Without a record the flag is 0 and the entity's data ends there.
    auto* empty = new KEPXPMI_DISPLAY_PROPERTIES();

    // `records[i]` is the full text expected for record i of a file that holds `dp` as its only
    // top-level entity.
    struct golden {
        KEPXPMI_DISPLAY_PROPERTIES* dp;
        std::vector<std::string> records;
    };
    // Reading the first record from its end: `2 $1 $2 $3` is two leaders, records 1 and 2, then
    // the text properties in record 3. In the second record `1 $1 $-1` is one leader and no text
    // properties.
    const std::vector<golden> cases = {
        {positioned,
         {"-0 display_properties:1 $-1 1 3500 $0 1 3500 1 2.5 -3 0 0 1 0.6 0.8 0 2 $1 $2 $3 #",
          "-1 leader_general:1 $-1 3500 0 0 0 1 0 0 #",
          "-2 leader_general:1 $-1 3500 0 0 0 2 0 0 #",
          "-3 text_properties:1 $-1 1 3500 3 0 1 0 1 0 0 0.8 12.5 2.5 0.5 0.25 1 #"}},
        {unpositioned,
         {"-0 display_properties:1 $-1 1 3500 $0 0 1 $1 $-1 #",
          "-1 leader_general:1 $-1 3500 0 0 0 2 0 0 #"}},
        {empty, {"-0 display_properties:1 $-1 0 #"}},
    };
    for (const golden& c : cases) {
        SCOPED_TRACE(c.records[0]);
        // A fresh list for each case restarts the numbering at 0. The leader `second` is therefore
        // record 2 in the first case and record 1 in the next.
        ENTITY_LIST list;
        list.add(c.dp);
        const std::string text = save_to_text(list);
        for (std::size_t i = 0; i < c.records.size(); ++i)
            EXPECT_EQ(saved_record(text, static_cast<long>(i)), c.records[i]);
        // The record after the last expected one must be empty, so no further entity was written.
        EXPECT_EQ(saved_record(text, static_cast<long>(c.records.size())), "");
    }
    delete_entities({positioned, unpositioned, empty, first, second, text_properties});
}

TEST_F(DisplayPropertiesTest, RoundTripsFromSaveVersion1600) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    // This leader has a head away from the origin and is listed before `first`, so the round trip
    // also covers the head's coordinates and the order of the list.
    auto* second = new KEPXPMI_LEADER_GEN(KEPposition(1, 1, 1), KEPposition(-2, 0.5, 7));
    KEPXPMI_TEXT_PROPERTIES* text_properties = bold_text_properties();
    auto* dp = display_properties(KEPposition(1, 2.5, -3), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                                  leader_list({second, first}), text_properties);
    ENTITY_LIST list;
    list.add(dp);
    // 1599 is the last version without the entity and 1600 the first with it; 3500 is the version
    // seen as the stamp in the golden records.
    for (int version : {1599, 1600, 3500}) {
        SCOPED_TRACE(version);
        const std::string text = save_to_text_at(list, version);
        ENTITY_LIST restored;
        outcome result = restore_from_text(text, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        // Below 1600 the entity is left out, and its leaders with it. The file still restores
        // without an error, but gives no entities.
        if (version < 1600) {
            EXPECT_EQ(restored.count(), 0);
            EXPECT_EQ(text.find("display_properties"), std::string::npos);
            EXPECT_EQ(text.find("leader_general"), std::string::npos);
            continue;
        }
        // Only the display properties entity was in the saved list, so it alone comes back at top
        // level; leaders and text properties are reached through it.
        ASSERT_EQ(restored.count(), 1);
        ASSERT_TRUE(is_KEPXPMI_DISPLAY_PROPERTIES(restored[0]));
        auto* back = static_cast<KEPXPMI_DISPLAY_PROPERTIES*>(restored[0]);
        EXPECT_EQ(back->get_disp_pt(), dp->get_disp_pt());
        EXPECT_EQ(back->get_disp_plane_normal(), dp->get_disp_plane_normal());
        EXPECT_EQ(back->get_primary_direction(), dp->get_primary_direction());
        EXPECT_EQ(ends_of(back->get_leaders()), ends_of(dp->get_leaders()));
        expect_same_text_properties(text_properties, back->get_text_properties());
        EXPECT_EQ(back->get_record()->owner(), back);
        // Collected while `back` can still be asked for them, and deleted ahead of it.
        std::vector<ENTITY*> made(1, back->get_text_properties());
        for (KEPXPMI_LEADER_GEN* leader : leaders_of(back->get_leaders()))
            made.push_back(leader);
        delete_entities(made);
        delete_all(restored);
    }
    delete_entities({dp, first, second, text_properties});
}

// Deleting a leader that a record still names must shorten the record's list, not leave a hole in
// it.
TEST_F(DisplayPropertiesTest, ALeaderLostBeforeTheSaveIsLeftOutOfTheRestoredList) {
    KEPXPMI_LEADER_GEN* lost = leader_to(1);
    KEPXPMI_LEADER_GEN* kept = leader_to(2);
    auto* dp =
        display_properties(KEPposition(), KEPvector(), KEPvector(), leader_list({lost, kept}));
    // The first of the two leaders is deleted, so the remaining one has to move up: `kept` was
    // second in the list and is written as `$1`.
    ASSERT_TRUE(api_del_entity(lost).ok());
    EXPECT_EQ(dp->get_leaders().count(), 1) << "a lost leader leaves the record at once";
    ENTITY_LIST list;
    list.add(dp);
    const std::string text = save_to_text(list);
    // The count is that of the leaders written: no null entry reads back as a missing leader.
    EXPECT_EQ(saved_record(text, 0),
              "-0 display_properties:1 $-1 1 3500 $0 1 3500 0 0 0 0 0 0 0 0 0 1 $1 $-1 #");
    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_text(text, restored).ok());
    auto* back = static_cast<KEPXPMI_DISPLAY_PROPERTIES*>(restored[0]);
    // The list holds pointers to the leaders, so reading through it again after the transform
    // shows the leader itself moved, from (2, 0, 0) to (4, 0, 0).
    const VOID_LIST leaders = back->get_leaders();
    ASSERT_EQ(leaders.count(), 1);
    EXPECT_EQ(leader_at(leaders, 0)->get_tail_pt(), KEPposition(2, 0, 0));
    // Transforming it reaches only live leaders.
    ASSERT_TRUE(api_transform_entity(back, scale_transf(2)).ok());
    EXPECT_EQ(leader_at(leaders, 0)->get_tail_pt(), KEPposition(4, 0, 0));
    delete_all(restored);
    // Only `dp` is deleted by hand. Its record is the last one naming `kept`, so the leader has to
    // go as well.
    delete_entities({dp});
    EXPECT_TRUE(kept->is_deleted()) << "lost with the last record naming it";
}

TEST_F(DisplayPropertiesTest, TransformMovesEachEntityOncePerList) {
    KEPXPMI_LEADER_GEN* shared = leader_to(1);
    KEPXPMI_LEADER_GEN* own = leader_to(2);
    // The shared leader is listed twice by the first entity and once by the second.
    auto* first = display_properties(KEPposition(1, 2, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                                     leader_list({shared, own, shared}));
    auto* second = display_properties(KEPposition(0, 0, 1), KEPvector(0, 1, 0), KEPvector(0, 0, 1),
                                      leader_list({shared}));
    api_add_generic_named_attribute(first, "anchor", KEPposition(1, 0, 0));

    const KEPtransf scale = scale_transf(2);
    // Carries what has already been moved from one call to the next. The three calls below come
    // upon `shared` five times in all; if each doubled it, its tail would end at x = 32 instead of
    // 2.
    ENTITY_LIST done;
    EXPECT_EQ(first->apply_transform(scale, done), 1);
    // Repeating the call on the same entity with the same list must move nothing, yet still answer
    // 1.
    EXPECT_EQ(first->apply_transform(scale, done), 1);
    EXPECT_EQ(second->apply_transform(scale, done), 1);

    // Points scale, from (1, 2, 3) to (2, 4, 6), while normal and primary direction keep their
    // unit length.
    EXPECT_EQ(first->get_disp_pt(), KEPposition(2, 4, 6));
    EXPECT_EQ(first->get_disp_plane_normal(), KEPvector(0, 0, 1));
    EXPECT_EQ(first->get_primary_direction(), KEPvector(1, 0, 0));
    EXPECT_EQ(second->get_disp_pt(), KEPposition(0, 0, 2));
    EXPECT_EQ(second->get_disp_plane_normal(), KEPvector(0, 1, 0));
    EXPECT_EQ(shared->get_tail_pt(), KEPposition(2, 0, 0));
    EXPECT_EQ(own->get_tail_pt(), KEPposition(4, 0, 0));
    KEPposition anchor;
    ASSERT_TRUE(GetNamedPosition(first, "anchor", anchor));
    EXPECT_EQ(anchor, KEPposition(2, 0, 0)) << "attributes move with the entity, once";
    // The leaders have to be entered in the list as well as the entities that name them, since
    // otherwise a later call with this list would move them again.
    for (ENTITY* e : {static_cast<ENTITY*>(first), static_cast<ENTITY*>(second),
                      static_cast<ENTITY*>(shared), static_cast<ENTITY*>(own)})
        EXPECT_GE(done.lookup(e), 0);
    delete_entities({first, second, shared, own});
}

TEST_F(DisplayPropertiesTest, FullSizeCountsTheRecordWithTheEntity) {
    auto* with_record = display_properties(KEPposition(), KEPvector(), KEPvector(), VOID_LIST());
    auto* without_record = new KEPXPMI_DISPLAY_PROPERTIES();
    // Taken from the entity that has a record but also expected of the one without, so `size()`
    // must count the entity alone.
    const std::size_t entity = static_cast<std::size_t>(with_record->size());
    // The leader list is empty and there are no text properties, so these two structures are all
    // that the records add.
    const std::size_t records =
        sizeof(KEPXPMI_DISPLAY_PROPERTIES_INFO) + sizeof(KEPXPMI_DISPLAY_POSITION_INFO);
    struct size_case {
        KEPXPMI_DISPLAY_PROPERTIES* dp;
        logical count_self;
        std::size_t expected;
    };
    // `count_self` switches only the entity's own share. With FALSE the records are still counted,
    // and an entity without any comes to 0.
    for (const size_case& c : std::vector<size_case>{{with_record, TRUE, entity + records},
                                                     {with_record, FALSE, records},
                                                     {without_record, TRUE, entity},
                                                     {without_record, FALSE, 0}}) {
        SizeAccumulator size;
        c.dp->full_size(size, c.count_self);
        EXPECT_EQ(size.sub_total(), c.expected);
    }
    delete_entities({with_record, without_record});
}

// The first record alone names `own`; both records name `shared` and the text properties. Deleting
// the entities one after the other shows which go at each step.
TEST_F(DisplayPropertiesTest, LeadersAndTextPropertiesGoWithTheLastRecordNamingThem) {
    KEPXPMI_LEADER_GEN* own = leader_to(1);
    KEPXPMI_LEADER_GEN* shared = leader_to(2);
    KEPXPMI_TEXT_PROPERTIES* text_properties = bold_text_properties();
    auto* first = display_properties(KEPposition(), KEPvector(), KEPvector(),
                                     leader_list({own, shared}), text_properties);
    auto* second = display_properties(KEPposition(), KEPvector(), KEPvector(),
                                      leader_list({shared}), text_properties);
    // Closes the state in which everything was built, so that rolling back one state undoes the
    // deletion and not the creation.
    DELTA_STATE* built = nullptr;
    api_note_state(built);
    ASSERT_TRUE(api_del_entity(first).ok());
    EXPECT_TRUE(own->is_deleted()) << "no one else names it";
    EXPECT_FALSE(shared->is_deleted());
    EXPECT_FALSE(text_properties->is_deleted());
    EXPECT_EQ(second->get_leaders().count(), 1);

    // Undone, the first record names its own leader again; redone, the leader is gone again.
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_FALSE(first->is_deleted());
    EXPECT_FALSE(own->is_deleted());
    EXPECT_EQ(first->get_leaders().count(), 2);
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_TRUE(own->is_deleted());

    // With the first entity deleted again, this was the last record naming the shared leader and
    // the text properties. Nothing is left over, so the test needs no further clean-up.
    ASSERT_TRUE(api_del_entity(second).ok());
    EXPECT_TRUE(shared->is_deleted());
    EXPECT_TRUE(text_properties->is_deleted());
}

TEST_F(DisplayPropertiesTest, LookupNumbersDisplayPropertiesInTheirOwnList) {
    // The map outlives a single test, so any list left from earlier is taken off first; otherwise
    // the indices would not start at 0.
    debug_map::put(&KEPXPMI_DISPLAY_PROPERTIES_TYPE, nullptr);
    auto* first = new KEPXPMI_DISPLAY_PROPERTIES();
    auto* second = new KEPXPMI_DISPLAY_PROPERTIES();
    // FALSE only asks, and TRUE also enters the entity when it is not yet listed. The calls below
    // show that asking adds nothing, that numbers follow the order of entry, and that a second
    // TRUE for the same entity returns its old number.
    EXPECT_EQ(first->lookup(FALSE), -1) << "no list yet";
    EXPECT_EQ(first->lookup(TRUE), 0);
    EXPECT_EQ(second->lookup(FALSE), -1);
    EXPECT_EQ(second->lookup(TRUE), 1);
    EXPECT_EQ(first->lookup(TRUE), 0);
    DEBUG_LIST* list = debug_map::find(&KEPXPMI_DISPLAY_PROPERTIES_TYPE);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name(), "display_properties");
    // Takes the list off the map before the entities it names are deleted, and leaves the map
    // without one for whoever comes next.
    debug_map::put(&KEPXPMI_DISPLAY_PROPERTIES_TYPE, nullptr);
    delete_entities({first, second});
}

// --- Clones ---------------------------------------------------------------------------------

TEST_F(DisplayPropertiesTest, CloneIsIndependentOfItsSource) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    // Two leaders of different shape, so that a clone with its leaders in the wrong order would be
    // noticed.
    auto* second = new KEPXPMI_LEADER_GEN(KEPposition(1, 1, 1), KEPposition(-2, 0.5, 7));
    KEPXPMI_TEXT_PROPERTIES* text_properties = bold_text_properties();
    auto* source = display_properties(KEPposition(1, 2, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                                      leader_list({first, second}), text_properties);

    // Unlike the copy constructor, this clones the leaders and text properties too. The checks
    // below therefore want different pointers but equal values.
    KEPXPMI_DISPLAY_PROPERTIES* clone = CloneDisplayProperties(source);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, source);
    ASSERT_NE(clone->get_record(), nullptr);
    EXPECT_NE(clone->get_record(), source->get_record());
    EXPECT_EQ(clone->get_record()->owner(), clone);
    EXPECT_EQ(clone->get_disp_pt(), source->get_disp_pt());
    EXPECT_EQ(clone->get_disp_plane_normal(), source->get_disp_plane_normal());
    EXPECT_EQ(clone->get_primary_direction(), source->get_primary_direction());
    const VOID_LIST leaders = clone->get_leaders();
    ASSERT_EQ(leaders.count(), 2);
    for (KEPXPMI_LEADER_GEN* leader : leaders_of(leaders)) {
        EXPECT_NE(leader, first);
        EXPECT_NE(leader, second);
    }
    EXPECT_EQ(ends_of(leaders), ends_of(source->get_leaders()));
    ASSERT_NE(clone->get_text_properties(), text_properties);
    expect_same_text_properties(text_properties, clone->get_text_properties());

    // Moving the clone and its leaders leaves the source where it was.
    ASSERT_TRUE(api_transform_entity(clone, translate_transf(KEPvector(5, 0, 0))).ok());
    // Moving the clone by 5 along x takes its first leader's tail from x = 1 to 6, while the
    // source's leader stays at 1.
    EXPECT_EQ(source->get_disp_pt(), KEPposition(1, 2, 3));
    EXPECT_EQ(first->get_tail_pt(), KEPposition(1, 0, 0));
    EXPECT_EQ(leader_at(leaders, 0)->get_tail_pt(), KEPposition(6, 0, 0));

    // The clone comes first. Its deletion may take its leaders and text properties with it, which
    // `delete_entities` then skips, so they have to be gathered beforehand.
    std::vector<ENTITY*> made = {clone, clone->get_text_properties()};
    for (KEPXPMI_LEADER_GEN* leader : leaders_of(leaders))
        made.push_back(leader);
    delete_entities(made);
    EXPECT_EQ(text_properties->get_color()[1], 0.25) << "the source's text properties survive";
    delete_entities({source, first, second, text_properties});
}

// Two sources lack a position in different ways: one has no record at all, the other a record
// whose position is null. The clone has to look the same for both.
TEST_F(DisplayPropertiesTest, CloneAlwaysHasAPositionRecord) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    auto* without_record = new KEPXPMI_DISPLAY_PROPERTIES();
    auto* without_position = new KEPXPMI_DISPLAY_PROPERTIES(
        new KEPXPMI_DISPLAY_PROPERTIES_INFO(nullptr, VOID_LIST(), nullptr));
    for (KEPXPMI_DISPLAY_PROPERTIES* source : {without_record, without_position}) {
        KEPXPMI_DISPLAY_PROPERTIES* clone = CloneDisplayProperties(source);
        ASSERT_NE(clone, nullptr);
        ASSERT_NE(clone->get_record(), nullptr);
        EXPECT_EQ(clone->get_disp_pt(), KEPposition(0, 0, 0));
        EXPECT_EQ(clone->get_disp_plane_normal(), KEPvector(0, 0, 0));
        EXPECT_EQ(clone->get_primary_direction(), KEPvector(0, 0, 0));
        EXPECT_EQ(clone->get_leaders().count(), 0);
        EXPECT_EQ(clone->get_text_properties(), nullptr);
        // With a position record of its own, the clone moves where the source cannot.
        ASSERT_TRUE(api_transform_entity(clone, translate_transf(KEPvector(1, 0, 0))).ok());
        // Getters answer zero with or without a position record, so only a move can tell them
        // apart: a clone without one would still read (0, 0, 0).
        EXPECT_EQ(clone->get_disp_pt(), KEPposition(1, 0, 0));
        api_del_entity(clone);
    }
    // A null source gives a null clone and no failure.
    EXPECT_EQ(CloneDisplayProperties(nullptr), nullptr);
    delete_entities({without_record, without_position, leader});
}

// --- Roll-back ------------------------------------------------------------------------------

TEST_F(DisplayPropertiesTest, RollBackRestoresTheRecordOfEachState) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    auto* dp = display_properties(KEPposition(1, 2, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                                  leader_list({leader}));
    // Three states are noted: built at (1, 2, 3), moved to (2, 2, 3), deleted. The state pointer
    // itself is not used afterwards, as rolling goes by count.
    DELTA_STATE* state = nullptr;
    api_note_state(state);
    ASSERT_TRUE(api_transform_entity(dp, translate_transf(KEPvector(1, 0, 0))).ok());
    api_note_state(state);
    ASSERT_TRUE(api_del_entity(dp).ok());
    api_note_state(state);

    // Each round goes back two states and forward two, ending on the deleted entity where it
    // began. Repeating it shows that rolling uses up neither the states nor their records.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(api_roll_n_states(1).ok());
        EXPECT_FALSE(dp->is_deleted());
        EXPECT_EQ(dp->get_disp_pt(), KEPposition(2, 2, 3));
        ASSERT_TRUE(api_roll_n_states(1).ok());
        EXPECT_EQ(dp->get_disp_pt(), KEPposition(1, 2, 3)) << "the backup kept its own record";
        EXPECT_EQ(leader->get_tail_pt(), KEPposition(1, 0, 0));
        // The record put back must name the live entity as its owner, and not the backup that kept
        // it in the meantime.
        EXPECT_EQ(dp->get_record()->owner(), dp);
        EXPECT_EQ(leaders_of(dp->get_leaders()), std::vector<KEPXPMI_LEADER_GEN*>{leader});
        ASSERT_TRUE(api_roll_n_states(-1).ok());
        EXPECT_EQ(dp->get_disp_pt(), KEPposition(2, 2, 3));
        EXPECT_EQ(leader->get_tail_pt(), KEPposition(2, 0, 0));
        EXPECT_EQ(dp->get_record()->owner(), dp);
        ASSERT_TRUE(api_roll_n_states(-1).ok());
        EXPECT_TRUE(dp->is_deleted());
    }
    api_del_entity(leader);
}

// --- Kernel copies --------------------------------------------------------------------------

TEST_F(DisplayPropertiesTest, CopyAloneNamesTheSourcesLeadersAndTextProperties) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    KEPXPMI_TEXT_PROPERTIES* text_properties = bold_text_properties();
    auto* dp = display_properties(KEPposition(1, 2, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                                  leader_list({first, second}), text_properties);
    // Only the entity is handed to the kernel copy. References to entities outside the copy stay
    // as they are, so the new record names the source's own leaders and text properties, while
    // record and position are new.
    ENTITY* copied = nullptr;
    ASSERT_TRUE(api_copy_entity(dp, copied).ok());
    ASSERT_TRUE(is_KEPXPMI_DISPLAY_PROPERTIES(copied));
    auto* copy = static_cast<KEPXPMI_DISPLAY_PROPERTIES*>(copied);
    ASSERT_NE(copy->get_record(), nullptr);
    EXPECT_NE(copy->get_record(), dp->get_record());
    EXPECT_EQ(copy->get_record()->owner(), copy);
    EXPECT_EQ(dp->get_record()->owner(), dp);
    EXPECT_EQ(leaders_of(copy->get_leaders()), (std::vector<KEPXPMI_LEADER_GEN*>{first, second}));
    EXPECT_EQ(copy->get_text_properties(), text_properties);
    EXPECT_EQ(copy->get_disp_pt(), dp->get_disp_pt());

    // The copy saves and restores like any entity: its references are entities, not indices.
    ENTITY_LIST list;
    list.add(copy);
    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_text(save_to_text(list), restored).ok());
    auto* back = static_cast<KEPXPMI_DISPLAY_PROPERTIES*>(restored[0]);
    EXPECT_EQ(ends_of(back->get_leaders()), ends_of(dp->get_leaders()));
    std::vector<ENTITY*> made = {back->get_text_properties()};
    for (KEPXPMI_LEADER_GEN* leader : leaders_of(back->get_leaders()))
        made.push_back(leader);
    delete_entities(made);
    delete_all(restored);

    // Its position is its own; losing it leaves what the source names.
    ASSERT_TRUE(api_transform_entity(copy, translate_transf(KEPvector(0, 0, 1))).ok());
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(1, 2, 3));
    // The source's record still names the leaders and text properties, so deleting the copy must
    // not take them along.
    ASSERT_TRUE(api_del_entity(copy).ok());
    EXPECT_FALSE(first->is_deleted());
    EXPECT_FALSE(text_properties->is_deleted());
    EXPECT_EQ(dp->get_record()->owner(), dp);
    delete_entities({dp, first, second, text_properties});
}

TEST_F(DisplayPropertiesTest, CopyWithItsLeadersNamesTheCopiesMadeAlong) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    KEPXPMI_TEXT_PROPERTIES* text_properties = bold_text_properties();
    auto* dp = display_properties(KEPposition(1, 2, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                                  leader_list({first, second}), text_properties);

    struct copy_case {
        const char* name;
        std::vector<ENTITY*> along;  // copied with the entity, after it
    };
    // All, some and differently ordered companions. With the second leader only, the copy's record
    // must mix an original leader with a copied one; the last case shows that the order in the
    // list has no influence on the order of the leaders.
    const std::vector<copy_case> cases = {
        {"leaders and text properties", {first, second, text_properties}},
        {"second leader only", {second}},
        {"text properties before the leaders", {text_properties, second, first}},
    };
    for (const copy_case& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY_LIST in;
        // The entity goes in first, so its copy is `out[0]`.
        in.add(dp);
        for (ENTITY* e : c.along)
            in.add(e);
        ENTITY_LIST out;
        ASSERT_TRUE(api_copy_entity_list(in, out).ok());
        // The copies are expected in the order of the originals, and `counterpart` relies on this
        // when it uses an index from `in` for `out`.
        ASSERT_EQ(out.count(), in.count());
        // What each original became in this copy: its copy when copied along, else itself.
        auto counterpart = [&](ENTITY* original) {
            const int index = in.lookup(original);
            return index >= 0 ? out[index] : original;
        };
        auto* copy = static_cast<KEPXPMI_DISPLAY_PROPERTIES*>(out[0]);
        EXPECT_EQ(copy->get_record()->owner(), copy);
        const std::vector<KEPXPMI_LEADER_GEN*> leaders = leaders_of(copy->get_leaders());
        ASSERT_EQ(leaders.size(), 2u);
        // In the last case the list is entity, text properties, second, first, so the copy's
        // leaders must be `out[3]` and `out[2]`. With the second leader only, they are `first`
        // itself and `out[1]`.
        EXPECT_EQ(static_cast<ENTITY*>(leaders[0]), counterpart(first));
        EXPECT_EQ(static_cast<ENTITY*>(leaders[1]), counterpart(second));
        EXPECT_EQ(static_cast<ENTITY*>(copy->get_text_properties()), counterpart(text_properties));
        EXPECT_EQ(ends_of(copy->get_leaders()), ends_of(dp->get_leaders()));

        // The source still names its own leaders, which the copy's transform leaves alone when
        // they were copied along.
        EXPECT_EQ(leaders_of(dp->get_leaders()), (std::vector<KEPXPMI_LEADER_GEN*>{first, second}));
        ASSERT_TRUE(api_transform_entity(copy, translate_transf(KEPvector(0, 1, 0))).ok());
        // When `first` was not copied along, the copy names the original, which moves with it to
        // (1, 1, 0); otherwise it stays at (1, 0, 0).
        EXPECT_EQ(first->get_tail_pt(), KEPposition(1, in.lookup(first) >= 0 ? 0 : 1, 0));
        // Moves a shared original back. Without this, the last case would find `first` at y = 1
        // where it expects 0.
        ASSERT_TRUE(api_transform_entity(copy, translate_transf(KEPvector(0, -1, 0))).ok());
        delete_all(out);
    }
    delete_entities({dp, first, second, text_properties});
}

// The display properties that the PMI objects on the face name, in chain order: each note's
// and symbol's, and for a datum the datum's and each of its targets'.
std::vector<KEPXPMI_DISPLAY_PROPERTIES*> shown_on(const ENTITY* face) {
    // One entry for each object, even if it has no display properties, so the size of the result
    // is the number of such objects. Attributes of other kinds are skipped.
    std::vector<KEPXPMI_DISPLAY_PROPERTIES*> shown;
    for (ATTRIB* a = face->attrib(); a != nullptr; a = a->next()) {
        if (is_ATTRIB_KEPXPMI_TEXT(a)) {
            shown.push_back(static_cast<ATTRIB_KEPXPMI_TEXT*>(a)->get_display_properties());
        } else if (is_ATTRIB_KEPXPMI_FLAGNOTE(a)) {
            shown.push_back(static_cast<ATTRIB_KEPXPMI_FLAGNOTE*>(a)->get_display_properties());
        } else if (is_ATTRIB_KEPXPMI_ROUGHNESS(a)) {
            shown.push_back(static_cast<ATTRIB_KEPXPMI_ROUGHNESS*>(a)->get_display_properties());
        } else if (is_ATTRIB_KEPXPMI_DATUM(a)) {
            // The datum is reached through its attribute; its own entry comes first and those of
            // its targets follow by index.
            const KEPXPMI_DATUM* datum = static_cast<ATTRIB_KEPXPMI_DATUM*>(a)->get_datum();
            shown.push_back(datum->get_display_properties());
            for (int i = 0; i < datum->get_datumtgt_count(); ++i)
                shown.push_back(datum->get_datumtgt_at(i)->get_display_properties());
        }
    }
    return shown;
}

// The face, and the datum and targets of its datum attribute, which are entities of their own.
ENTITY_LIST face_and_datums(ENTITY* face) {
    // Everything is gathered before a deletion starts, while the datum can still be asked for its
    // targets.
    ENTITY_LIST all;
    all.add(face);
    for (ATTRIB* a = face->attrib(); a != nullptr; a = a->next()) {
        if (!is_ATTRIB_KEPXPMI_DATUM(a))
            continue;
        KEPXPMI_DATUM* datum = static_cast<ATTRIB_KEPXPMI_DATUM*>(a)->get_datum();
        for (int i = 0; i < datum->get_datumtgt_count(); ++i)
            all.add(datum->get_datumtgt_at(i));
        all.add(datum);
    }
    return all;
}

// Objects that share one display properties entity share one clone of it in a copy of their
// owner, or on the new piece of a split, as they shared the original; the copy shares nothing
// with the original, and another copy or split makes another clone.
TEST_F(DisplayPropertiesTest, ObjectsSharingOneShareOneCloneInEachCopy) {
    // `build` puts the objects on the face, all naming `shared`, and `objects` is the number of
    // entries `shown_on` must then find. The lambdas capture nothing, which lets them convert to
    // the plain function pointer.
    struct sharing_case {
        const char* name;
        void (*build)(FACE* face, KEPXPMI_DISPLAY_PROPERTIES* shared);
        std::size_t objects;
    };
    const sharing_case cases[] = {
        {"three text notes",
         [](FACE* face, KEPXPMI_DISPLAY_PROPERTIES* shared) {
             for (const wchar_t* text : {L"one", L"two", L"three"})
                 new ATTRIB_KEPXPMI_TEXT(face, nullptr, new KEPXPMI_TEXT_INFO(text, shared));
         },
         3},
        {"a text note, a flag note and a roughness symbol",
         [](FACE* face, KEPXPMI_DISPLAY_PROPERTIES* shared) {
             new ATTRIB_KEPXPMI_TEXT(face, nullptr, new KEPXPMI_TEXT_INFO(L"text", shared));
             new ATTRIB_KEPXPMI_FLAGNOTE(face, new KEPXPMI_FLAGNOTE_INFO(L"flag", shared));
             new ATTRIB_KEPXPMI_ROUGHNESS(face, new KEPXPMI_ROUGHNESS_INFO(shared),
                                          roughness_obtention_type(1),
                                          roughness_applicability_type(1), 2.0);
         },
         3},
        {"a datum and its target",
         [](FACE* face, KEPXPMI_DISPLAY_PROPERTIES* shared) {
             // The target count is set before the target is put at index 0. Datum and target each
             // name the shared entity, hence two objects for a single attribute.
             auto* datum = new KEPXPMI_DATUM("A", new KEPXPMI_DATUM_INFO(L"A", shared));
             datum->set_datumtgt_count(1);
             datum->set_datumtgt_at(
                 0, new KEPXPMI_DATUMTGT(face, datum, datum_target_type{}, nullptr, nullptr, "A1",
                                         "n", new KEPXPMI_DATUMTGT_INFO(L"A1", L"n", shared)));
             new ATTRIB_KEPXPMI_DATUM(face, datum);
         },
         2},
    };
    // Both kernel functions have this signature, so the same checks run for a copy and for a
    // split: two operations and three cases make six runs, each with a new face.
    struct operation {
        const char* name;
        outcome (*make)(ENTITY* face, ENTITY*& made);
    };
    const operation operations[] = {{"kernel copy", api_copy_entity}, {"split", api_split_entity}};
    for (const operation& op : operations) {
        for (const sharing_case& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ", " + c.name);
            KEPXPMI_LEADER_GEN* leader = leader_to(4);
            auto* shared =
                display_properties(KEPposition(1, 2, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                                   leader_list({leader}), bold_text_properties());
            auto* face = new FACE();
            c.build(face, shared);
            // Confirms the starting point: as many entries as objects, every one of them the
            // shared entity.
            ASSERT_EQ(shown_on(face), std::vector<KEPXPMI_DISPLAY_PROPERTIES*>(c.objects, shared));

            ENTITY* first = nullptr;
            ENTITY* second = nullptr;
            ASSERT_TRUE(op.make(face, first).ok());
            // The same operation a second time on the same face, to see that the clone of the
            // first run is not used again.
            ASSERT_TRUE(op.make(face, second).ok());
            const std::vector<KEPXPMI_DISPLAY_PROPERTIES*> in_first = shown_on(first);
            const std::vector<KEPXPMI_DISPLAY_PROPERTIES*> in_second = shown_on(second);
            ASSERT_EQ(in_first.size(), c.objects);
            ASSERT_EQ(in_second.size(), c.objects);
            ASSERT_NE(in_first[0], nullptr);
            EXPECT_NE(in_first[0], shared);
            // Every entry must equal the first one. If each object had made its own clone, the
            // values would agree but these pointers would differ.
            EXPECT_EQ(in_first, std::vector<KEPXPMI_DISPLAY_PROPERTIES*>(c.objects, in_first[0]));
            EXPECT_NE(in_second[0], in_first[0]) << "each operation makes a clone of its own";
            EXPECT_EQ(in_second, std::vector<KEPXPMI_DISPLAY_PROPERTIES*>(c.objects, in_second[0]));
            EXPECT_EQ(in_first[0]->get_disp_pt(), shared->get_disp_pt());
            ASSERT_EQ(in_first[0]->get_leaders().count(), 1);
            // The clone is a deep one: its leader and text properties are new entities as well.
            EXPECT_NE(leader_at(in_first[0]->get_leaders(), 0), leader);
            EXPECT_NE(in_first[0]->get_text_properties(), shared->get_text_properties());

            // The two results go first and the original face last. No line deletes `shared`
            // itself: once the face's objects are gone nothing names it, and the check after the
            // loop expects it to have gone with them.
            for (ENTITY* owner : {first, second, static_cast<ENTITY*>(face)}) {
                ENTITY_LIST all = face_and_datums(owner);
                delete_all(all);
            }
            EXPECT_TRUE(shared->is_deleted()) << "it went with the last object naming it";
        }
    }
}

}  // namespace
