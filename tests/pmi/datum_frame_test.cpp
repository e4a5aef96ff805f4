// The datum reference frame: its list of references, its note before and from version 1800,
// copies, and a frame with its datums and targets rolled back and forward across states.

#include <string>
#include <vector>

#include "datum_test_support.hxx"

namespace {

// The word a frame's record starts with, by which record_data finds it in a saved text. The
// expected data in these tests begins after it, at the leading "$-1".
const char* const frame_chain = "drf:1";

// Expects a frame from a restore or a copy. A wrong class marks the test as failed without ending
// it.
KEPXPMI_DRF* as_frame(ENTITY* entity) {
    EXPECT_TRUE(is_KEPXPMI_DRF(entity));
    return static_cast<KEPXPMI_DRF*>(entity);
}

// Goes through the public getters, so the vector has get_dref_count() entries and an empty slot
// shows up as nullptr. Callers that dereference the entries have to test them first.
std::vector<KEPXPMI_DREF*> references_of(const KEPXPMI_DRF* frame) {
    std::vector<KEPXPMI_DREF*> out;
    for (int i = 0; i < frame->get_dref_count(); ++i)
        out.push_back(frame->get_dref_at(i));
    return out;
}

// A reference to one datum with one datum modifier.
KEPXPMI_DREF* reference_to(KEPXPMI_DATUM* datum, int modifier = 0) {
    // The count is set before the slot because set_datum_at makes nothing at an index outside the
    // count.
    auto* reference = new KEPXPMI_DREF(nullptr, new KEPXPMI_DREF_INFO());
    reference->set_number_of_datums(1);
    reference->set_datum_at(0, datum, static_cast<datum_modifier_type>(modifier));
    return reference;
}

// The frame A | B(M) | C with its note "f": three datums, each with a reference of its own.
struct frame_model {
    // Declared before the references on purpose: members are initialised in declaration order, and
    // reference_to below reads these pointers.
    KEPXPMI_DATUM* datums[3] = {new KEPXPMI_DATUM("A", new KEPXPMI_DATUM_INFO(L"A")),
                                new KEPXPMI_DATUM("B", new KEPXPMI_DATUM_INFO(L"B")),
                                new KEPXPMI_DATUM("C", new KEPXPMI_DATUM_INFO(L"C"))};
    KEPXPMI_DREF* references[3] = {reference_to(datums[0]), reference_to(datums[1], 1),
                                   reference_to(datums[2])};
    KEPXPMI_DRF* frame = nullptr;

    // The default argument makes a new info on each call. Passing nullptr gives a frame that has
    // the note "f" but no info yet.
    explicit frame_model(KEPXPMI_DRF_INFO* info = new KEPXPMI_DRF_INFO(L"f")) {
        ENTITY_LIST list;
        // The order of this list becomes the order of the slots, so references[0] answers at index
        // 0.
        for (KEPXPMI_DREF* r : references)
            list.add(r);
        frame = new KEPXPMI_DRF(list, "f", info);
    }
    // Only the frame is listed. A save follows its pointers to the references and datums, which is
    // where the $1 $2 $3 of the expected records come from.
    ENTITY_LIST top() const {
        ENTITY_LIST list;
        list.add(frame);
        return list;
    }
    // Has to be called at the end of a test, as there is no destructor. It works from the arrays
    // and not from the frame's slots, so it still finds each part after a test has rearranged the
    // slots.
    void remove() {
        ENTITY_LIST parts;
        parts.add(frame);
        for (int i = 0; i < 3; ++i) {
            parts.add(references[i]);
            parts.add(datums[i]);
        }
        delete_all(parts);
    }
};

// Loses a frame that a copy or a restore made, with its references and their datums.
void delete_frame(KEPXPMI_DRF* frame) {
    // Everything is gathered first and deleted in one go, so no reference is read after it is
    // lost. Only datum 0 of each reference is collected, which is enough for the one-datum
    // references used here.
    ENTITY_LIST parts;
    for (KEPXPMI_DREF* reference : references_of(frame)) {
        // A frame restored from "2 $1 $-1" has an empty second slot.
        if (reference == nullptr)
            continue;
        KEPXPMI_DATUM* datum = nullptr;
        datum_modifier_type modifier{};
        reference->get_datum_at(0, datum, modifier);
        parts.add(datum);
        parts.add(reference);
    }
    parts.add(frame);
    delete_all(parts);
}

// The compartments as the frame reads: "A | B(1) | C".
std::string compartments(const KEPXPMI_DRF* frame) {
    // "-" stands for an empty slot or a reference without an entry 0, and "?" for a reference that
    // names no datum or one without a label. A modifier is appended only when it is not 0, so a
    // nameless datum with modifier 2, followed by an empty slot, reads "?(2) | -".
    std::string text;
    for (const KEPXPMI_DREF* reference : references_of(frame)) {
        text += text.empty() ? "" : " | ";
        KEPXPMI_DATUM* datum = nullptr;
        datum_modifier_type modifier{};
        // The null test has to come first, since the call goes through the pointer.
        if (reference == nullptr || !reference->get_datum_at(0, datum, modifier)) {
            text += "-";
            continue;
        }
        text += datum != nullptr && datum->get_label() != nullptr ? datum->get_label() : "?";
        if (modifier != 0)
            text += "(" + std::to_string(modifier) + ")";
    }
    return text;
}

class DatumFrameTest : public DatumFamilyTest {};
// TEST_P needs a parametrised fixture, so the round trip has a class apart from the TEST_F cases.
class DatumFrameRoundTripTest : public DatumFormTest {};

TEST_F(DatumFrameTest, HoldsItsReferencesInTheOrderOfItsList) {
    frame_model m;
    EXPECT_EQ(references_of(m.frame),
              (std::vector<KEPXPMI_DREF*>{m.references[0], m.references[1], m.references[2]}));
    EXPECT_EQ(compartments(m.frame), "A | B(1) | C");

    // A default-constructed frame has no slots at all, so index 0 is already outside its list.
    auto* empty = new KEPXPMI_DRF();
    EXPECT_EQ(empty->get_dref_count(), 0);
    EXPECT_EQ(empty->get_dref_at(0), nullptr);

    // An entity that is no datum reference leaves its slot empty.
    ENTITY_LIST mixed;
    mixed.add(m.references[2]);
    mixed.add(m.datums[0]);
    auto* checked = new KEPXPMI_DRF(mixed);
    // Two entries give two slots even though the second is refused. Positions are not closed up,
    // so a later reference would keep its index.
    EXPECT_EQ(references_of(checked), (std::vector<KEPXPMI_DREF*>{m.references[2], nullptr}));
    // This frame shares references[2] with the model, whose remove() deletes the reference, so
    // only the frame is handed over here.
    api_del_entity(checked);
    api_del_entity(empty);
    m.remove();
}

TEST_F(DatumFrameTest, TheListAnswersOnlyInsideItsCount) {
    frame_model m;
    for (int count : {0, -1}) {
        SCOPED_TRACE(count);
        // The frame refuses counts of 0 and below and stays at 3. A datum reference differs: its
        // SetModifiedDatumCount takes them as given.
        m.frame->set_number_of_dref(count);
        EXPECT_EQ(m.frame->get_dref_count(), 3) << "unchanged";
    }
    EXPECT_EQ(m.frame->get_dref_at(3), nullptr);
    EXPECT_EQ(m.frame->get_dref_at(-1), nullptr);
    // The writes at -1 and 3 fall outside the three slots and do nothing. Only the one at 1 lands,
    // which turns "A | B(1) | C" into "A | C | C"; the same reference may stand in two slots.
    m.frame->set_dref_at(-1, m.references[0]);
    m.frame->set_dref_at(3, m.references[0]);
    m.frame->set_dref_at(1, m.references[2]);
    EXPECT_EQ(compartments(m.frame), "A | C | C");

    // A larger count keeps what the slots hold, and adds empty ones.
    m.frame->set_number_of_dref(4);
    EXPECT_EQ(compartments(m.frame), "A | C | C | -");
    // Lowering the count to 1 hides slots 1 and 2 without clearing them, so raising it to 3 shows
    // both C entries again.
    m.frame->set_number_of_dref(1);
    m.frame->set_number_of_dref(3);
    EXPECT_EQ(compartments(m.frame), "A | C | C");
    m.remove();
}

TEST_F(DatumFrameTest, TheInfoBuilderMakesTheWideNote) {
    frame_model m(nullptr);
    EXPECT_EQ(m.frame->get_info(), nullptr);
    // Asking for the wide note is what builds the info from "f". The null check therefore has to
    // stand before this call and the non-null check after it.
    EXPECT_STREQ(m.frame->get_wnote(), L"f");
    ASSERT_NE(m.frame->get_info(), nullptr);
    EXPECT_EQ(m.frame->get_info()->GetDisplayProperties(), nullptr);

    KEPXPMI_DRF_INFO info(L"a");
    // A null note is ignored, and the old one stays.
    info.SetNote(nullptr);
    EXPECT_STREQ(info.GetNote(), L"a");
    m.remove();
}

// The record: the count, a reference per slot, then the note below 1800 or the info from 1800
// (built for a frame that has none).
TEST_F(DatumFrameTest, WritesItsReferencesThenItsNoteOrItsInfo) {
    // The version to save in, whether the frame starts with an info, and the text expected after
    // the record's name.
    struct record_case {
        int version;
        bool with_info;
        const char* data;
    };
    for (const record_case& c : {record_case{1799, true, "$-1 3 $1 $2 $3 @1 f"},
                                 {1800, false, "$-1 3 $1 $2 $3 1 3500 $-1 @1 f"}}) {
        SCOPED_TRACE(c.version);
        // A new model for each case, because saving from 1800 gives a frame without an info one of
        // its own.
        frame_model m(c.with_info ? new KEPXPMI_DRF_INFO(L"f") : nullptr);
        EXPECT_EQ(record_data(save_to_text_at(m.top(), c.version), frame_chain), c.data);
        m.remove();
    }
}

TEST_P(DatumFrameRoundTripTest, ComesBackAtEachVersionBoundary) {
    // 1799 and 1800 stand on either side of the change from note to info.
    for (const int version : {1600, 1799, 1800, 3500}) {
        SCOPED_TRACE(version);
        frame_model m;
        ENTITY_LIST restored;
        round_trip(m.top(), version, restored);
        ASSERT_EQ(restored.count(), 1);
        KEPXPMI_DRF* frame = as_frame(restored[0]);
        EXPECT_STREQ(frame->get_note(), "f");
        // Asked before anything calls get_wnote(), which would build an info for the older records
        // as well.
        EXPECT_EQ(frame->get_info() != nullptr, version >= 1800);
        EXPECT_EQ(compartments(frame), "A | B(1) | C");
        delete_frame(frame);
        m.remove();
    }
}

INSTANTIATE_FILE_FORMS(DatumFrameRoundTripTest);

// What a writer of version 17.0 wrote: the note as a multibyte string, no info.
TEST_F(DatumFrameTest, AVersion17RecordKeepsItsMultibyteNote) {
    // The records are numbered -0 and -1, and $1 points to the second. The frame has two slots,
    // the reference $1 and the empty $-1, then the note "frame 1" with its length 7. The reference
    // has one entry, with no datum and the modifier 2.
    const std::string file =
        "VEXO TEXT 1700 2 1\n @0  @15 VEXO 17.0 LINUX @1 d\n"
        "-0 drf:1 $-1 2 $1 $-1 @7 frame 1 #\n"
        "-1 dref:1 $-1 1 $-1 2 @0  #\nEnd-of-VEXO-data\n";
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    KEPXPMI_DRF* frame = as_frame(restored[0]);
    EXPECT_STREQ(frame->get_note(), "frame 1");
    EXPECT_EQ(frame->get_info(), nullptr);
    ASSERT_EQ(frame->get_dref_count(), 2);
    EXPECT_EQ(compartments(frame), "?(2) | -");
    // Comes last because reading the wide note can build the info that the check above expects to
    // be absent.
    EXPECT_STREQ(frame->get_wnote(), L"frame 1");
    delete_frame(frame);
}

TEST_F(DatumFrameTest, ASlotNamingAnotherClassReadsAsEmptyWithAWarning) {
    // The first slot names the datum and the second the frame itself. Neither is a datum
    // reference, so both read as null, yet the restore succeeds.
    const std::string file = text_file({"drf:1 $-1 2 $1 $0 0", "datum:1 $-1 0 0"}, 2);
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(warned(result, wrong_class_warning));
    EXPECT_EQ(references_of(as_frame(restored[0])), (std::vector<KEPXPMI_DREF*>{nullptr, nullptr}));
    // No slot names the datum any more, so delete_frame would not reach it; the restored list is
    // deleted instead.
    delete_all(restored);
}

class DatumFrameHandMadeFileTest : public HandMadeFileTest {};
INSTANTIATE_TEST_SUITE_P(Forms, DatumFrameHandMadeFileTest, ::testing::Values(TRUE, FALSE),
                         form_name);

// Older writers stored the reference count as it was set: a negative one holds no slots.
TEST_P(DatumFrameHandMadeFileTest, ANegativeReferenceCountHoldsNoSlots) {
    // No slots are written after the count, so the reader has to go straight on to the info.
    const auto frame_with = [](const std::string& count) {
        return text_file({"drf:1 $-1 " + count + " 1 3500 $-1 @1 f"});
    };
    expect_negative_counts_read_as_none(
        frame_with,
        [](const ENTITY_LIST& top) {
            ASSERT_EQ(top.count(), 1);
            KEPXPMI_DRF* frame = as_frame(top[0]);
            EXPECT_EQ(frame->get_dref_count(), 0);
            // The note arrives intact only if the reader took no slots for the negative count.
            EXPECT_STREQ(frame->get_note(), "f");
        },
        GetParam());
}

TEST_F(DatumFrameTest, HostileRecordsFailCleanly) {
    caller_model caller;
    // In turn: a count of a million with no such slots behind it, a pointer to record 3 in a file
    // of one record, an info that stops before its note, and one value more than the record takes.
    for (const char* record : {"drf:1 $-1 1000000 $-1 0", "drf:1 $-1 1 $3 0",
                               "drf:1 $-1 0 1 3500 $-1", "drf:1 $-1 0 1 3500 $-1 @1 f 1"}) {
        SCOPED_TRACE(record);
        EXPECT_FALSE(caller.restore(text_file({record})).ok());
    }
}

// A kernel copy copies the references along, and their datums with them.
TEST_F(DatumFrameTest, ACopyHasReferencesAndDatumsOfItsOwn) {
    frame_model m;
    ENTITY* copied = nullptr;
    ASSERT_TRUE(api_copy_entity(m.frame, copied).ok());
    KEPXPMI_DRF* copy = as_frame(copied);
    EXPECT_EQ(compartments(copy), "A | B(1) | C");
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(copy->get_dref_at(i), m.references[i]);
        KEPXPMI_DATUM* datum = nullptr;
        datum_modifier_type modifier{};
        copy->get_dref_at(i)->get_datum_at(0, datum, modifier);
        EXPECT_NE(datum, m.datums[i]);
    }
    EXPECT_STREQ(copy->get_note(), "f");

    // The copy constructor, unlike the kernel copy, shares the references with its source and
    // makes only the info anew. That is why this frame is deleted alone, while the kernel copy
    // goes with its references and datums.
    auto* constructed = new KEPXPMI_DRF(*m.frame);
    EXPECT_EQ(references_of(constructed), references_of(m.frame));
    EXPECT_NE(constructed->get_info(), m.frame->get_info());
    api_del_entity(constructed);
    delete_frame(copy);
    m.remove();
}

// The copy of a frame, and of its references copied along, is placed and moved apart from its
// source: each is shown through display properties of its own, at the same place.
TEST_F(DatumFrameTest, ACopyAndItsReferencesAreShownThroughDisplayPropertiesOfTheirOwn) {
    // The frame is shown at x = 3 with one leader, the reference at x = 1 with none, so each can
    // be told apart in the checks below.
    auto* datum = new KEPXPMI_DATUM("A", new KEPXPMI_DATUM_INFO(L"A"));
    auto* reference = new KEPXPMI_DREF(
        "A",
        new KEPXPMI_DREF_INFO(L"A", display_properties(KEPposition(1, 0, 0), KEPvector(0, 0, 1),
                                                       KEPvector(1, 0, 0), {})));
    reference->set_number_of_datums(1);
    reference->set_datum_at(0, datum, datum_modifier_type{});
    ENTITY_LIST references;
    references.add(reference);
    KEPXPMI_LEADER_GEN* leader = leader_to(2);
    VOID_LIST leaders;
    leaders.add(leader);
    auto* frame = new KEPXPMI_DRF(
        references, "f",
        new KEPXPMI_DRF_INFO(L"f", display_properties(KEPposition(3, 0, 0), KEPvector(0, 0, 1),
                                                      KEPvector(1, 0, 0), leaders)));
    ENTITY* copied = nullptr;
    ASSERT_TRUE(api_copy_entity(frame, copied).ok());
    KEPXPMI_DRF* copy = as_frame(copied);
    ASSERT_NE(copy->get_dref_at(0), nullptr);
    // Only the copied frame is named, but the move has to reach its reference too. Display
    // properties shared with the source would move the source as well.
    ASSERT_TRUE(api_transform_entity(copy, translate_transf(KEPvector(0, 0, 5))).ok());
    // What is compared for one entity: both infos through their common base, the x that the move
    // leaves alone, and the number of leaders.
    struct shown_case {
        const char* name;
        const KEPXPMI_INFO* original;
        const KEPXPMI_INFO* copy;
        double x;
        int leaders;
    };
    const shown_case cases[] = {
        {"frame", frame->get_info(), copy->get_info(), 3, 1},
        {"reference", reference->get_info(), copy->get_dref_at(0)->get_info(), 1, 0},
    };
    for (const shown_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.copy, nullptr);
        const KEPXPMI_DISPLAY_PROPERTIES* original = c.original->GetDisplayProperties();
        const KEPXPMI_DISPLAY_PROPERTIES* shown = c.copy->GetDisplayProperties();
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(shown, original);
        // For the frame the copy stands at (3, 0, 5) and the source still at (3, 0, 0).
        EXPECT_EQ(shown->get_disp_pt(), KEPposition(c.x, 0, 5));
        EXPECT_EQ(original->get_disp_pt(), KEPposition(c.x, 0, 0)) << "the original stays";
        ASSERT_EQ(shown->get_leaders().count(), c.leaders);
        if (c.leaders > 0) {
            EXPECT_NE(leader_at(shown->get_leaders(), 0), leader);
        }
    }
    // The source's leader keeps its tail, so the copy's leader was moved and not this one.
    EXPECT_EQ(leader->get_tail_pt(), KEPposition(2, 0, 0));
    delete_frame(copy);
    ENTITY_LIST parts;
    for (ENTITY* e : std::vector<ENTITY*>{frame, reference, datum, leader})
        parts.add(e);
    delete_all(parts);
}

// A frame, its references, its datums and a datum's targets change over several states; rolling
// back and forward gives each state back as it was, and saves show it. Every info exists from
// the start, so that the saves change nothing (which would drop the states to redo).
TEST_F(DatumFrameTest, RollsBackAndForwardWithItsDatumsAndTargetsAcrossStates) {
    frame_model m;
    auto* face = new FACE();
    auto* other_face = new FACE();
    auto* target = new KEPXPMI_DATUMTGT(face, m.datums[0], datum_target_type{}, nullptr, nullptr,
                                        "A1", nullptr, new KEPXPMI_DATUMTGT_INFO(L"A1"));
    // The target was given its datum when it was made; the datum has to list the target
    // separately, count first.
    m.datums[0]->set_datumtgt_count(1);
    m.datums[0]->set_datumtgt_at(0, target);
    ENTITY_LIST top = m.top();
    // The faces are saved in their own right, because the target names only one of them at a time.
    top.add(face);
    top.add(other_face);

    // How the model looked when a state was noted: the compartments for a readable failure, the
    // saved text for everything else.
    struct state_check {
        std::string frame;
        std::string text;
    };
    std::vector<state_check> states;
    // Closes the changes since the last call as one state and records the result, so states[i] is
    // the model after the i-th set of changes.
    auto note = [&] {
        DELTA_STATE* state = nullptr;
        ASSERT_TRUE(api_note_state(state).ok());
        states.push_back({compartments(m.frame), save_to_text(top)});
    };
    note();
    m.frame->set_dref_at(1, m.references[2]);
    m.references[0]->set_datum_at(0, m.datums[1], datum_modifier_type{2});
    note();
    // Nothing here shows in the compartments; only the saved text tells this state from the one
    // before. The datum now lists the same target twice.
    target->set_geometry(other_face);
    m.datums[0]->set_datumtgt_count(2);
    m.datums[0]->set_datumtgt_at(1, target);
    note();
    // references[2] stands in slots 1 and 2, so losing it empties both: "B(2) | C | C" becomes
    // "B(2) | - | -".
    ASSERT_TRUE(api_del_entity(m.references[2]).ok());
    ASSERT_TRUE(api_del_entity(m.datums[2]).ok());
    note();
    EXPECT_EQ(states[1].frame, "B(2) | C | C");
    EXPECT_EQ(states[3].frame, "B(2) | - | -");

    // The second round shows that rolling forward leaves a history that can be rolled back again.
    for (int round = 0; round < 2; ++round) {
        for (int back = 1; back < static_cast<int>(states.size()); ++back) {
            SCOPED_TRACE("rolled back " + std::to_string(back));
            ASSERT_TRUE(api_roll_n_states(1).ok());
            // With four states, one step back expects states[2] and three steps back states[0].
            const state_check& expected = states[states.size() - 1 - back];
            EXPECT_EQ(compartments(m.frame), expected.frame);
            EXPECT_EQ(save_to_text(top), expected.text);
        }
        // Asks for four states forward after three back, and has to end at the newest one.
        ASSERT_TRUE(api_roll_n_states(-static_cast<int>(states.size())).ok());
        EXPECT_EQ(save_to_text(top), states.back().text) << "rolled forward";
    }
    EXPECT_EQ(target->get_geometry(), other_face);
    // The target and the faces are not among the model's own parts, so remove() would leave them.
    ENTITY_LIST parts;
    for (ENTITY* e : std::vector<ENTITY*>{target, face, other_face})
        parts.add(e);
    delete_all(parts);
    m.remove();
}

}  // namespace
