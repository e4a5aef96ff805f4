// The datum and its info: the target list, the two forms of the label, the record of every
// version, copies, transforms and roll-back.

#include <cwchar>
#include <string>
#include <vector>

#include "datum_test_support.hxx"

namespace {

// The head of the datum's record in saved text; record_data takes it to pick that record out of
// the file, and the hand-made records below start with the same word.
const char* const datum_chain = "datum:1";

// The class check does not stop the test when it fails, so the cast is done either way; callers
// must pass an entity that can stand being named as a datum.
KEPXPMI_DATUM* as_datum(ENTITY* entity) {
    EXPECT_TRUE(is_KEPXPMI_DATUM(entity));
    return static_cast<KEPXPMI_DATUM*>(entity);
}

// A display properties entity at the point, with one leader to (x, 0, 0).
KEPXPMI_DISPLAY_PROPERTIES* shown_at(const KEPposition& point, double x) {
    return display_properties(point, KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                              leader_list({leader_to(x)}));
}

// Loses the display properties and their leaders (what the datum names but does not own).
void delete_display(KEPXPMI_DISPLAY_PROPERTIES* display) {
    // Null is accepted because a datum without info has no display properties, and a deleted
    // entity is passed over so that it is not deleted a second time.
    if (display == nullptr || display->is_deleted())
        return;
    // The leaders are read from the display properties, so they have to go first; once the display
    // is deleted there is nothing left to find them by.
    for (KEPXPMI_LEADER_GEN* leader : leaders_of(display->get_leaders()))
        api_del_entity(leader);
    api_del_entity(display);
}

// A datum "A" with three slots, the second empty, its targets standing on the face. Its info
// shows it at (1, 2, 3); a datum made as older code made it has no info.
struct datum_model {
    FACE* face = new FACE();
    KEPXPMI_DISPLAY_PROPERTIES* display = nullptr;
    KEPXPMI_DATUM* datum = nullptr;
    KEPXPMI_DATUMTGT* first = nullptr;
    KEPXPMI_DATUMTGT* third = nullptr;

    // Without info the display stays null, and remove() still works because delete_display accepts
    // null. There is no destructor, so a test has to call remove() itself on the way out.
    explicit datum_model(bool with_info = true) {
        if (with_info)
            display = shown_at(KEPposition(1, 2, 3), 9);
        // The datum comes before its targets because they take it as their owner in their
        // constructors.
        datum = new KEPXPMI_DATUM("A", with_info ? new KEPXPMI_DATUM_INFO(L"A", display) : nullptr);
        first = new KEPXPMI_DATUMTGT(face, datum, datum_target_type{}, nullptr, nullptr, "A1");
        third = new KEPXPMI_DATUMTGT(face, datum, datum_target_type{2}, nullptr, nullptr, "A3");
        // The count must be set before the slots are filled: setting it empties the list, and an
        // index outside the count is not stored. Slot 1 is left alone and so stays empty.
        datum->set_datumtgt_count(3);
        datum->set_datumtgt_at(0, first);
        datum->set_datumtgt_at(2, third);
    }
    // Only the datum is listed. Its targets and their face reach the file through references,
    // which is why a restore of this list gives back one top entity and not four.
    ENTITY_LIST top() const {
        ENTITY_LIST list;
        list.add(datum);
        return list;
    }
    // Works from the pointers held here and not from the datum's slots, so it still finds both
    // targets after a test has changed the count or replaced a slot.
    void remove() {
        for (ENTITY* e : std::vector<ENTITY*>{first, third, datum, face})
            api_del_entity(e);
        delete_display(display);
    }
};

// Loses a datum that a copy or a restore made, with its targets, their geometry and its display
// properties.
void delete_datum(KEPXPMI_DATUM* datum) {
    // Taken before anything is deleted, since the datum is what names the display properties.
    KEPXPMI_DISPLAY_PROPERTIES* display = datum->get_display_properties();
    // Targets may stand on the same face, as the two in datum_model do. Collecting first and
    // deleting after the loop keeps a face from being lost while a later target still has to be
    // asked for it.
    ENTITY_LIST parts;
    for (int i = 0; i < datum->get_datumtgt_count(); ++i) {
        if (KEPXPMI_DATUMTGT* target = datum->get_datumtgt_at(i)) {
            parts.add(target);
            parts.add(target->get_geometry());
        }
    }
    parts.add(datum);
    delete_all(parts);
    delete_display(display);
}

class DatumTest : public DatumFamilyTest {};
// TEST_P needs a fixture with a parameter, so the round trip cannot share DatumTest;
// INSTANTIATE_FILE_FORMS below supplies the values.
class DatumRoundTripTest : public DatumFormTest {};

TEST_F(DatumTest, TheTargetListAnswersOnlyInsideItsCount) {
    datum_model m;
    struct slot_case {
        int index;
        KEPXPMI_DATUMTGT* expected;
    };
    // The indices run from one below the list to one past it: with a count of 3, both -1 and 3
    // must answer null, just as the empty slot 1 does.
    for (const slot_case& c :
         {slot_case{-1, nullptr}, {0, m.first}, {1, nullptr}, {2, m.third}, {3, nullptr}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(m.datum->get_datumtgt_at(c.index), c.expected);
        // Outside the list nothing is stored.
        m.datum->set_datumtgt_at(c.index < 0 ? c.index : c.index + 3, m.first);
    }
    // The writes in the loop went to -1, 3, 4, 5 and 6, so a store outside the list would show
    // here as a grown count or a filled slot.
    EXPECT_EQ(m.datum->get_datumtgt_count(), 3);
    EXPECT_EQ(m.datum->get_datumtgt_at(1), nullptr);

    // A new count forgets the targets; they stay as they were.
    struct count_case {
        int count;
        int accessible;
    };
    // The cases run in this order on one datum. Slot 0 holds a target when the count becomes 4,
    // and is filled again in that round, so a null answer at the start of a round means that the
    // new count emptied the list, even when it grew from 3 to 4.
    for (const count_case& c : {count_case{4, 4}, {0, 0}, {-1, 0}, {2, 2}}) {
        SCOPED_TRACE(c.count);
        m.datum->set_datumtgt_count(c.count);
        // A negative count is kept and answered as it was set; it just gives no slot that can be
        // used.
        EXPECT_EQ(m.datum->get_datumtgt_count(), c.count);
        for (int i = 0; i < c.accessible; ++i)
            EXPECT_EQ(m.datum->get_datumtgt_at(i), nullptr);
        // With a count of 0 or -1 even index 0 lies outside, so this store is dropped and the next
        // line reads null.
        m.datum->set_datumtgt_at(0, m.first);
        EXPECT_EQ(m.datum->get_datumtgt_at(0), c.accessible > 0 ? m.first : nullptr);
    }
    EXPECT_FALSE(m.first->is_deleted());
    // The owner is held by the target, not worked out from the list, so it outlasts the slot that
    // named the target.
    EXPECT_EQ(m.first->owner(), m.datum);
    m.remove();
}

TEST_F(DatumTest, TheMultibyteLabelComesFromTheInfoWhenNoneIsGiven) {
    struct label_case {
        const char* name;
        const char* label;
        const wchar_t* wide;
        bool with_info;
        const char* expected;
    };
    // The first case gives the two forms different text, so the answer "A" shows that a label
    // passed in wins over the info's "B". Only without one is the info's label converted, and an
    // info whose own label is null leaves the multibyte label null too.
    const label_case cases[] = {
        {"label and info", "A", L"B", true, "A"},
        {"info only", nullptr, L"B", true, "B"},
        {"info without a label", nullptr, nullptr, true, nullptr},
        {"label only", "A", nullptr, false, "A"},
        {"neither", nullptr, nullptr, false, nullptr},
    };
    for (const label_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* datum =
            new KEPXPMI_DATUM(c.label, c.with_info ? new KEPXPMI_DATUM_INFO(c.wide) : nullptr);
        if (c.expected == nullptr)
            EXPECT_EQ(datum->get_label(), nullptr);
        else
            EXPECT_STREQ(datum->get_label(), c.expected);
        EXPECT_EQ(datum->get_info() != nullptr, c.with_info);
        EXPECT_EQ(datum->get_datumtgt_count(), 0);
        api_del_entity(datum);
    }
}

TEST_F(DatumTest, TheInfoBuilderMakesTheWideLabelAndKeepsTheRecord) {
    auto* datum = new KEPXPMI_DATUM("B");
    // get_info only reports what is there, while get_wlabel on the next line builds the info. The
    // order matters: asked after get_wlabel, this would no longer be null.
    EXPECT_EQ(datum->get_info(), nullptr);
    EXPECT_STREQ(datum->get_wlabel(), L"B");
    const KEPXPMI_DATUM_INFO* built = datum->get_info();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(datum->get_display_properties(), nullptr) << "no extended info to take them from";
    EXPECT_EQ(datum->get_info(), built) << "asked again, the same record";

    // The cast chooses the constructor that builds from a datum; a bare nullptr would fit the one
    // taking a wide label as well and would not compile. A null datum gives an info without a
    // label.
    const KEPXPMI_DATUM_INFO from_nothing(static_cast<KEPXPMI_DATUM*>(nullptr));
    EXPECT_EQ(from_nothing.GetLabel(), nullptr);
    api_del_entity(datum);
}

// Older code kept display data in extended info on the datum; asking for the display properties
// turns it into display properties that the datum then names.
TEST_F(DatumTest, DisplayPropertiesComeFromExtendedInfoOnDemand) {
    KEPXPMI_LEADER_GEN* leader = leader_to(4);
    auto* datum = new KEPXPMI_DATUM("C");
    // The pointer is not kept: the extended info is given the datum, and get_display_properties
    // finds it from there.
    new KEPXPMI_EXTENDED_INFO(datum, KEPposition(5, 6, 7), KEPvector(0, 1, 0), KEPvector(1, 0, 0),
                              leader_list({leader}));
    KEPXPMI_DISPLAY_PROPERTIES* display = datum->get_display_properties();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->get_disp_pt(), KEPposition(5, 6, 7));
    // The new display properties name the same leader entity, not a copy, so the leader must be
    // deleted only once, by way of the display at the end.
    EXPECT_EQ(leaders_of(display->get_leaders()), std::vector<KEPXPMI_LEADER_GEN*>{leader});
    EXPECT_EQ(datum->get_display_properties(), display);

    // A datum that has its record keeps it as it is.
    auto* recorded = new KEPXPMI_DATUM("D", new KEPXPMI_DATUM_INFO(L"D"));
    new KEPXPMI_EXTENDED_INFO(recorded, KEPposition(5, 6, 7), KEPvector(0, 1, 0),
                              KEPvector(1, 0, 0), leader_list({leader}));
    // Info that is already there settles the answer, even when it names no display properties; the
    // extended info is consulted only while the datum has no info.
    EXPECT_EQ(recorded->get_display_properties(), nullptr);
    api_del_entity(recorded);
    api_del_entity(datum);
    // The leader made at the top goes here. It was also given to the second datum's extended info,
    // so it waits until both datums are gone.
    delete_display(display);
}

TEST_F(DatumTest, SetLabelKeepsTheLabelWhenGivenNull) {
    KEPXPMI_DATUM_INFO info(L"A");
    info.SetLabel(nullptr);
    EXPECT_STREQ(info.GetLabel(), L"A");
    info.SetLabel(L"\u00C5");
    EXPECT_STREQ(info.GetLabel(), L"\u00C5");
}

// The record: the target count, a reference per slot, then the multibyte label below 1800 and
// the info from 1800 on (built for a datum that has none).
TEST_F(DatumTest, WritesItsSlotsThenTheLabelOrTheInfo) {
    struct record_case {
        int version;
        bool with_info;
        const char* data;
    };
    // In the last row 3 is the target count, $1 $-1 $2 are the slots with the middle one empty, 1
    // says that an info follows, 3500 is its stamp, $3 the display properties, and @1 A the label
    // after its length. The 1800 row shows that a built info is stamped 3500 whatever the file's
    // version, and names no display. The 1600 row has an info in memory but writes only the label.
    const record_case cases[] = {
        {1600, true, "$-1 3 $1 $-1 $2 @1 A"},
        {1799, false, "$-1 3 $1 $-1 $2 @1 A"},
        {1800, false, "$-1 3 $1 $-1 $2 1 3500 $-1 @1 A"},
        {3500, true, "$-1 3 $1 $-1 $2 1 3500 $3 @1 A"},
    };
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.version);
        datum_model m(c.with_info);
        EXPECT_EQ(record_data(save_to_text_at(m.top(), c.version), datum_chain), c.data);
        // Saving can change the datum: from 1800 on, the info built for the file stays on it
        // afterwards, while an earlier version leaves a datum without info as it was.
        EXPECT_EQ(m.datum->get_info() != nullptr, c.with_info || c.version >= 1800);
        m.remove();
    }
    auto* empty = new KEPXPMI_DATUM();
    EXPECT_EQ(record_data(text_of({empty}), datum_chain), "$-1 0 1 3500 $-1 @0 ");
    // The count is -2 in memory but 0 in the file, with no slots after it, so the record is the
    // same as for the count of 0 above.
    empty->set_datumtgt_count(-2);
    EXPECT_EQ(record_data(text_of({empty}), datum_chain), "$-1 0 1 3500 $-1 @0 ");
    api_del_entity(empty);
}

TEST_P(DatumRoundTripTest, ComesBackAtEachVersionBoundary) {
    // The numbers stand on both sides of the two changes: 1600 is the first version that holds a
    // datum, and 1800 the first that holds its info.
    for (const int version : {1599, 1600, 1799, 1800, 3500}) {
        SCOPED_TRACE(version);
        datum_model m;
        ENTITY_LIST restored;
        round_trip(m.top(), version, restored);
        // Nothing comes back here, so the loop must move on before restored[0] is used; the model
        // still has to be removed because continue skips the call at the end.
        if (version < 1600) {
            EXPECT_EQ(restored.count(), 0);
            m.remove();
            continue;
        }
        ASSERT_EQ(restored.count(), 1);
        KEPXPMI_DATUM* datum = as_datum(restored[0]);
        EXPECT_STREQ(datum->get_label(), "A");
        ASSERT_EQ(datum->get_datumtgt_count(), 3);
        EXPECT_EQ(datum->get_datumtgt_at(1), nullptr);
        for (int i : {0, 2}) {
            KEPXPMI_DATUMTGT* target = datum->get_datumtgt_at(i);
            ASSERT_TRUE(is_KEPXPMI_DATUMTGT(target));
            EXPECT_EQ(target->owner(), datum);
            EXPECT_TRUE(is_FACE(target->get_geometry()));
        }
        // Both targets stood on one face, and it must come back as one face, not as a copy for
        // each target.
        EXPECT_EQ(datum->get_datumtgt_at(0)->get_geometry(),
                  datum->get_datumtgt_at(2)->get_geometry());
        // The info, and with it the display properties, is lost below 1800. get_info is asked
        // first because it does not build a new one, as asking for the wide label would.
        if (version < 1800) {
            EXPECT_EQ(datum->get_info(), nullptr);
        } else {
            ASSERT_NE(datum->get_info(), nullptr);
            EXPECT_STREQ(datum->get_info()->GetLabel(), L"A");
            KEPXPMI_DISPLAY_PROPERTIES* display = datum->get_display_properties();
            ASSERT_NE(display, nullptr);
            EXPECT_EQ(display->get_disp_pt(), KEPposition(1, 2, 3));
        }
        // For a version below 1800 the datum has no display properties to give, and delete_display
        // accepts the null.
        delete_datum(datum);
        m.remove();
    }
}

INSTANTIATE_FILE_FORMS(DatumRoundTripTest);

// What a writer of version 17.0 wrote: the label in the locale's multibyte encoding, no info.
// The datum keeps it so until something asks for the wide label.
TEST_F(DatumTest, AVersion17RecordKeepsItsMultibyteLabelUntilAskedForTheWideOne) {
    // The multibyte and wide forms are converted by the locale in force, and the bytes below are
    // UTF-8, so the test means something only under a UTF-8 locale.
    ScopedLocale locale("C.UTF-8");
    if (!locale.active())
        GTEST_SKIP() << "no C.UTF-8 locale";
    // The number after @ counts bytes, not characters: the label has five characters, but its
    // second one takes the two bytes C3 A4, which makes 6. The 0 before it is the target count.
    const std::string file =
        "VEXO TEXT 1700 1 1\n @0  @15 VEXO 17.0 LINUX @1 d\n"
        "-0 datum:1 $-1 0 @6 D\xC3\xA4tum #\nEnd-of-VEXO-data\n";
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_EQ(restored.count(), 1);
    KEPXPMI_DATUM* datum = as_datum(restored[0]);
    EXPECT_STREQ(datum->get_label(), "D\xC3\xA4tum");
    EXPECT_EQ(datum->get_info(), nullptr);
    // This call builds the info, so the null check has to stand above it. The save that follows
    // then writes an info, with a fresh stamp of 3500 and the label again counted as 6 bytes.
    EXPECT_STREQ(datum->get_wlabel(), L"D\u00E4tum");
    EXPECT_EQ(record_data(save_to_text(restored), datum_chain), "$-1 0 1 3500 $-1 @6 D\xC3\xA4tum");
    delete_all(restored);
}

// From 1800 the file holds the wide label only; the fix pass makes the multibyte one from it.
TEST_F(DatumTest, ARestoredInfoGivesTheMultibyteLabel) {
    ScopedLocale locale("C.UTF-8");
    if (!locale.active())
        GTEST_SKIP() << "no C.UTF-8 locale";
    struct info_case {
        const char* info;
        const char* label;  // null: none
        bool has_info;
    };
    // The first number tells whether an info follows: 1 brings one, while 0 and 2 are read as none
    // without an error. The stamp 1234 differs from the 3500 given to a new info, so it would show
    // if a restore or a save stamped the info again. A label of length 0 comes back as an empty
    // string, not as null.
    const info_case cases[] = {
        {"1 1234 $-1 @2 \xC3\x85", "\xC3\x85", true},
        {"1 3500 $-1 @0 ", "", true},
        {"0", nullptr, false},
        {"2", nullptr, false},
    };
    for (const info_case& c : cases) {
        SCOPED_TRACE(c.info);
        ENTITY_LIST restored;
        const outcome result =
            restore_from_text(text_file({std::string("datum:1 $-1 0 ") + c.info}), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        KEPXPMI_DATUM* datum = as_datum(restored[0]);
        EXPECT_EQ(datum->get_info() != nullptr, c.has_info);
        if (c.label == nullptr)
            EXPECT_EQ(datum->get_label(), nullptr);
        else
            EXPECT_STREQ(datum->get_label(), c.label);
        // Only a restored info can be compared with its source text. For the other two cases the
        // save would build an info first and write 1 3500 $-1 @0 in place of the 0 or 2.
        if (c.has_info) {
            EXPECT_EQ(record_data(save_to_text(restored), datum_chain),
                      std::string("$-1 0 ") + c.info)
                << "the stamp is carried unchanged";
        }
        delete_all(restored);
    }
}

TEST_F(DatumTest, ASlotNamingAnotherClassReadsAsEmptyWithAWarning) {
    // References count records from 0, so $1 is the face and $0 the datum itself. Neither is a
    // datum target, yet both point at a record that exists, so the restore succeeds with a
    // warning.
    const std::string file = text_file({"datum:1 $-1 2 $1 $0 0", "face:1 $-1 $-1 0"}, 2);
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(warned(result, wrong_class_warning));
    KEPXPMI_DATUM* datum = as_datum(restored[0]);
    // The count stays as the file gave it; only the slots are emptied, so later indices would not
    // shift.
    EXPECT_EQ(datum->get_datumtgt_count(), 2);
    EXPECT_EQ(datum->get_datumtgt_at(0), nullptr) << "a face";
    EXPECT_EQ(datum->get_datumtgt_at(1), nullptr) << "the datum itself";
    delete_all(restored);
}

class DatumHandMadeFileTest : public HandMadeFileTest {};
INSTANTIATE_TEST_SUITE_P(Forms, DatumHandMadeFileTest, ::testing::Values(TRUE, FALSE), form_name);

// Older writers stored the target count as it was set: a negative one holds no slots.
TEST_P(DatumHandMadeFileTest, ANegativeTargetCountHoldsNoSlots) {
    // No slot references follow the count, whatever it is. With -1 the record reads $-1 -1 1 3500
    // $-1 @1 A, and a reader that took even one slot would eat the 1 that announces the info and
    // lose the label, which is checked below.
    const auto datum_with = [](const std::string& count) {
        return text_file({"datum:1 $-1 " + count + " 1 3500 $-1 @1 A"});
    };
    expect_negative_counts_read_as_none(
        datum_with,
        [](const ENTITY_LIST& top) {
            ASSERT_EQ(top.count(), 1);
            KEPXPMI_DATUM* datum = as_datum(top[0]);
            EXPECT_EQ(datum->get_datumtgt_count(), 0);
            EXPECT_STREQ(datum->get_label(), "A");
        },
        GetParam());
}

TEST_F(DatumTest, HostileRecordsFailCleanly) {
    struct hostile_case {
        const char* name;
        std::vector<std::string> records;
    };
    // Each record promises more than it holds: a million slots with two fields left, a reference
    // to record 7 in a file of one record, an info that ends after its stamp, and a label of 99
    // bytes with one present. The restore has to report failure, not return a partly filled datum.
    const hostile_case cases[] = {
        {"a count that lies", {"datum:1 $-1 1000000 $-1 0"}},
        {"a slot past the file", {"datum:1 $-1 1 $7 0"}},
        {"an info cut short", {"datum:1 $-1 0 1 3500"}},
        {"a label past the record", {"datum:1 $-1 0 1 3500 $-1 @99 A"}},
    };
    caller_model caller;
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(caller.restore(text_file(c.records)).ok());
    }
}

TEST_F(DatumTest, ATransformMovesTheDatumItsDisplayAndItsTargetsOncePerList) {
    datum_model m;
    KEPXPMI_DISPLAY_PROPERTIES* target_display = shown_at(KEPposition(0, 0, 0), 1);
    // The model's own targets have no display properties, so a third target with some is put into
    // the empty slot to show that the transform passes from the datum through its targets to what
    // they show.
    auto* shown_target =
        new KEPXPMI_DATUMTGT(m.face, m.datum, datum_target_type{}, nullptr, nullptr, nullptr,
                             nullptr, new KEPXPMI_DATUMTGT_INFO(nullptr, nullptr, target_display));
    m.datum->set_datumtgt_at(1, shown_target);
    const KEPtransf shift = translate_transf(KEPvector(10, 0, 0));
    ENTITY_LIST done;
    EXPECT_EQ(m.datum->apply_transform(shift, done), 1);
    // The list remembers what has been moved, so the second call with the same list changes
    // nothing: the display's x goes from 1 to 11 and not to 21, and the leader's tail from 9 to
    // 19.
    EXPECT_EQ(m.datum->apply_transform(shift, done), 1);
    EXPECT_EQ(m.display->get_disp_pt(), KEPposition(11, 2, 3));
    EXPECT_EQ(leader_at(m.display->get_leaders(), 0)->get_tail_pt(), KEPposition(19, 0, 0));
    EXPECT_EQ(target_display->get_disp_pt(), KEPposition(10, 0, 0));
    for (ENTITY* e : std::vector<ENTITY*>{m.datum, m.first, shown_target, m.third})
        EXPECT_GE(done.lookup(e), 0);
    EXPECT_LT(done.lookup(m.face), 0) << "the geometry moves on its own";
    // The model holds no pointer to this target or its display, so remove() would leave both
    // behind.
    api_del_entity(shown_target);
    delete_display(target_display);
    m.remove();
}

// A kernel copy copies the targets with the datum, and the copy's info names a clone of the
// display properties.
TEST_F(DatumTest, ACopyHasItsOwnTargetsAndACloneOfTheDisplayProperties) {
    datum_model m;
    ENTITY* copied = nullptr;
    ASSERT_TRUE(api_copy_entity(m.datum, copied).ok());
    KEPXPMI_DATUM* copy = as_datum(copied);
    EXPECT_STREQ(copy->get_label(), "A");
    ASSERT_EQ(copy->get_datumtgt_count(), 3);
    EXPECT_EQ(copy->get_datumtgt_at(1), nullptr);
    // Slot 1 is empty, so only 0 and 2 are walked. The copied targets must be new entities owned
    // by the copy, or deleting the copy would take the original's targets with it.
    for (int i : {0, 2}) {
        KEPXPMI_DATUMTGT* target = copy->get_datumtgt_at(i);
        ASSERT_NE(target, nullptr);
        EXPECT_NE(target, m.datum->get_datumtgt_at(i));
        EXPECT_EQ(target->owner(), copy);
        EXPECT_STREQ(target->get_name(), m.datum->get_datumtgt_at(i)->get_name());
    }
    KEPXPMI_DISPLAY_PROPERTIES* clone = copy->get_display_properties();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, m.display);
    EXPECT_EQ(clone->get_disp_pt(), KEPposition(1, 2, 3));
    EXPECT_EQ(leaders_of(clone->get_leaders()).size(), 1u);
    EXPECT_NE(leader_at(clone->get_leaders(), 0), leader_at(m.display->get_leaders(), 0));

    // The copy constructor makes a datum of its own too.
    auto* constructed = new KEPXPMI_DATUM(*m.datum);
    // Unlike the kernel copy, the copy constructor takes over the slot pointers as they are, so
    // this datum names the original's targets; only its info and display properties are its own.
    EXPECT_EQ(constructed->get_datumtgt_at(0), m.first);
    EXPECT_NE(constructed->get_display_properties(), m.display);
    EXPECT_NE(constructed->get_info(), m.datum->get_info());

    delete_datum(copy);
    KEPXPMI_DISPLAY_PROPERTIES* constructed_display = constructed->get_display_properties();
    // Not done through delete_datum, which would also delete the targets in the slots, and those
    // belong to the model and are deleted by remove().
    api_del_entity(constructed);
    delete_display(constructed_display);
    m.remove();
}

// A roll-back copy shares the display properties: rolling a change back leaves the datum naming
// the very entity it named, and no backup makes an entity of its own (the fixture's leak check).
TEST_F(DatumTest, RollingBackLeavesTheDatumNamingItsOwnDisplayProperties) {
    datum_model m;
    DELTA_STATE* state = nullptr;
    ASSERT_TRUE(api_note_state(state).ok());
    // Gives the datum a second state that can be told from the first: count 1 with the third
    // target in slot 0, against count 3 with the first target there.
    m.datum->set_datumtgt_count(1);
    m.datum->set_datumtgt_at(0, m.third);
    ASSERT_TRUE(api_note_state(state).ok());
    ASSERT_TRUE(api_del_entity(m.datum).ok());
    for (int round = 0; round < 2; ++round) {
        // Positive numbers roll back and negative ones forward. Two steps back undo the deletion
        // and then the change of slots; the two single steps forward below do them again, ending
        // with the datum deleted. The second round shows that the states survive being exchanged
        // more than once.
        ASSERT_TRUE(api_roll_n_states(2).ok());
        EXPECT_FALSE(m.datum->is_deleted());
        EXPECT_EQ(m.datum->get_datumtgt_count(), 3);
        EXPECT_EQ(m.datum->get_datumtgt_at(0), m.first);
        EXPECT_EQ(m.datum->get_display_properties(), m.display);
        ASSERT_TRUE(api_roll_n_states(-1).ok());
        EXPECT_EQ(m.datum->get_datumtgt_count(), 1);
        EXPECT_EQ(m.datum->get_datumtgt_at(0), m.third);
        EXPECT_EQ(m.datum->get_display_properties(), m.display);
        ASSERT_TRUE(api_roll_n_states(-1).ok());
        EXPECT_TRUE(m.datum->is_deleted());
    }
    // The loop ends with the datum deleted. One step back brings it to life with its single slot,
    // so that it can be asked again and then deleted by remove().
    ASSERT_TRUE(api_roll_n_states(1).ok());
    // Dropping the history discards the backups, and that must not touch the display properties
    // they shared with the live datum.
    api_prune_history();
    EXPECT_EQ(m.datum->get_display_properties(), m.display);
    m.remove();
}

TEST_F(DatumTest, IsSavedFromVersion1600) {
    auto* datum = new KEPXPMI_DATUM("A");
    // The same datum gives both answers: savable() goes by the save version in force, which is set
    // anew for each pass.
    for (const int version : {1599, 1600}) {
        ScopedSaveVersion at(version);
        EXPECT_EQ(datum->savable() != 0, version >= 1600);
    }
    api_del_entity(datum);
}

}  // namespace
