// What text notes and flag notes do alike as owners of an info: splits, merges, transforms and
// copies of their owner, roll-back, the reference to their display properties through every
// loss, and damaged files, for each of the two classes.

#include <string>
#include <vector>

#include "file_form_test_support.hxx"
#include "kepxpmi/kepxpmi.hxx"
#include "note_test_support.hxx"
#include "reference_lifetime.hxx"

namespace {

// One row per note class. The tests loop over the rows and reach the class through these function
// pointers, so a single test body covers both, and a new kind needs a row here and no new test.
struct note_kind {
    const char* name;
    // Held by address: note_on reads the value through it, and the split test compares the address
    // to tell a text note from the other kind.
    const int* type;
    // The identifier chain of its file record.
    const char* chain;
    // A note on the owner with an info of the text and display properties given.
    ATTRIB* (*make)(ENTITY* owner, const wchar_t* text, KEPXPMI_DISPLAY_PROPERTIES* dp);
    // A note on the owner without info.
    ATTRIB* (*make_bare)(ENTITY* owner);
    // The cast inside is unchecked, so the note must be of this kind. The result is the base that
    // both info classes share, and null for a note without info.
    const KEPXPMI_WIDE_TEXT_INFO* (*info)(const ENTITY* note);
};

// The chains run from the most derived class to the base. They must match the records letter by
// letter, falgnote included, because the test of a note on its own display properties builds a
// file from them.
const note_kind kinds[] = {
    {"text note", &ATTRIB_KEPXPMI_TEXT_TYPE, "text:3 kepxpmi:2 attrib:1",
     [](ENTITY* owner, const wchar_t* text, KEPXPMI_DISPLAY_PROPERTIES* dp) -> ATTRIB* {
         // The text note's constructor takes a plain string before the info. It is null here, as
         // the text comes with the info; the bare maker below passes only that string.
         return new ATTRIB_KEPXPMI_TEXT(owner, nullptr, new KEPXPMI_TEXT_INFO(text, dp));
     },
     [](ENTITY* owner) -> ATTRIB* { return new ATTRIB_KEPXPMI_TEXT(owner, "bare"); },
     [](const ENTITY* note) -> const KEPXPMI_WIDE_TEXT_INFO* {
         return static_cast<const ATTRIB_KEPXPMI_TEXT*>(note)->get_info();
     }},
    {"flag note", &ATTRIB_KEPXPMI_FLAGNOTE_TYPE, "falgnote:3 kepxpmi:2 attrib:1",
     [](ENTITY* owner, const wchar_t* text, KEPXPMI_DISPLAY_PROPERTIES* dp) -> ATTRIB* {
         return new ATTRIB_KEPXPMI_FLAGNOTE(owner, new KEPXPMI_FLAGNOTE_INFO(text, dp));
     },
     [](ENTITY* owner) -> ATTRIB* { return new ATTRIB_KEPXPMI_FLAGNOTE(owner); },
     [](const ENTITY* note) -> const KEPXPMI_WIDE_TEXT_INFO* {
         return static_cast<const ATTRIB_KEPXPMI_FLAGNOTE*>(note)->get_info();
     }},
};

// The note of that kind on the owner, or null.
ATTRIB* note_on(const note_kind& kind, const ENTITY* owner) {
    // The lookup goes by two levels, the common note class first and then the kind, so a note of
    // the other kind on the same owner is not returned.
    return find_attrib(owner, ATTRIB_KEPXPMI_TYPE, *kind.type);
}

// Null means either that the note has no info or that its info names no display properties. A test
// that must tell these apart checks the info first.
KEPXPMI_DISPLAY_PROPERTIES* display_of(const note_kind& kind, const ENTITY* note) {
    const KEPXPMI_WIDE_TEXT_INFO* info = kind.info(note);
    return info != nullptr ? info->GetDisplayProperties() : nullptr;
}

class NoteOwnerTest : public LeakCheckedTest {};

TEST_F(NoteOwnerTest, InfosKeepTheirFirstText) {
    KEPXPMI_TEXT_INFO text(L"first");
    KEPXPMI_FLAGNOTE_INFO flag(L"first");
    KEPXPMI_TEXT_INFO empty_text;
    KEPXPMI_FLAGNOTE_INFO empty_flag;
    for (KEPXPMI_WIDE_TEXT_INFO* info :
         std::vector<KEPXPMI_WIDE_TEXT_INFO*>{&text, &flag, &empty_text, &empty_flag}) {
        // Two of the infos start with a text and two without. Setting null neither clears a text
        // nor counts as the first one, so the empty infos still take \"second\" while the others
        // keep \"first\".
        const bool had_text = info->GetText() != nullptr;
        info->SetText(nullptr);
        info->SetText(L"second");
        EXPECT_EQ(std::wstring(info->GetText()), had_text ? L"first" : L"second");
    }
}

TEST_F(NoteOwnerTest, ASplitGivesTheNewPieceACopyOfTheInfo) {
    for (const note_kind& kind : kinds) {
        for (const bool with_info : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (with_info ? " with info" : " without info"));
            // The leader's tail is at x = 1 and the display point at x = 3, so the two can be told
            // apart in the checks.
            KEPXPMI_LEADER_GEN* leader = leader_to(1);
            KEPXPMI_DISPLAY_PROPERTIES* dp = shown_at(3, leader);
            FACE* face = new_face();
            ATTRIB* note = with_info ? kind.make(face, L"split", dp) : kind.make_bare(face);
            // A bare note never refers to the display properties, so no note's loss would take
            // them away and they are deleted here.
            if (!with_info)
                api_del_entity(dp);
            ENTITY* piece = nullptr;
            ASSERT_TRUE(api_split_entity(face, piece).ok());
            const ATTRIB* split = note_on(kind, piece);
            ASSERT_NE(split, nullptr);
            if (with_info) {
                const KEPXPMI_WIDE_TEXT_INFO* info = kind.info(split);
                ASSERT_NE(info, nullptr);
                // The notes must not share an info, so the text and the references are compared by
                // value and the infos by address.
                EXPECT_NE(info, kind.info(note));
                EXPECT_EQ(std::wstring(info->GetText()), L"split");
                const KEPXPMI_DISPLAY_PROPERTIES* copy = info->GetDisplayProperties();
                ASSERT_NE(copy, nullptr);
                EXPECT_NE(copy, dp) << "display properties of its own";
                EXPECT_EQ(copy->get_disp_pt(), KEPposition(3, 0, 0));
                // The copy goes one level further down: the copied display properties name one
                // leader, and it must be a new entity, not the one the original names.
                const std::vector<KEPXPMI_LEADER_GEN*> leaders = leaders_of(copy->get_leaders());
                ASSERT_EQ(leaders.size(), 1u);
                EXPECT_NE(leaders[0], leader);
            } else if (kind.type == &ATTRIB_KEPXPMI_TEXT_TYPE) {
                // An older text note makes its info first, so the piece's note keeps the text.
                const KEPXPMI_WIDE_TEXT_INFO* info = kind.info(split);
                ASSERT_NE(info, nullptr);
                EXPECT_NE(info, kind.info(note));
                ASSERT_NE(info->GetText(), nullptr);
                EXPECT_EQ(std::wstring(info->GetText()), L"bare");
            } else {
                // A flag note made without info has no text from which one could be made, so its
                // piece has none either.
                EXPECT_EQ(kind.info(split), nullptr);
            }
            api_del_entity(face->body());
            api_del_entity(leader);
        }
    }
}

TEST_F(NoteOwnerTest, AMergeMovesTheNoteOnlyToAnEntityWithoutOne) {
    struct merge_case {
        const char* name;
        logical delete_owner;
        bool other_has_note;
        bool moves;
    };
    // The flag says whether the note's owner is about to go. If it stays, the note stays with it;
    // if it goes, the note moves, unless the other entity already has a note of the same kind.
    const merge_case cases[] = {
        {"flag 0", FALSE, false, false},
        {"flag 1", TRUE, false, true},
        {"flag 1, the other has a note of the kind", TRUE, true, false},
    };
    for (const note_kind& kind : kinds) {
        for (const merge_case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            auto* body = new BODY();
            auto* face = new FACE(body);
            auto* other = new FACE(body);
            ATTRIB* note = kind.make_bare(face);
            // A note of the other kind does not count.
            for (const note_kind& another : kinds) {
                if (&another != &kind)
                    another.make_bare(other);
            }
            if (c.other_has_note)
                kind.make_bare(other);
            // The method is called directly, so neither face is deleted and the note's owner can
            // be read in each case, also when the note does not move.
            note->merge_owner(other, c.delete_owner);
            // The cast gives both branches of the conditional the common type ENTITY*.
            EXPECT_EQ(note->entity(), c.moves ? static_cast<ENTITY*>(other) : face);
            api_del_entity(body);
        }
        // Through the kernel: the departing face's note goes to the survivor.
        SCOPED_TRACE(std::string(kind.name) + ", merged by the kernel");
        auto* body = new BODY();
        auto* survivor = new FACE(body);
        auto* departing = new FACE(body);
        ATTRIB* note = kind.make_bare(departing);
        // The survivor is the first argument. The same note object must change its owner, not a
        // copy of it, so its address is used again after the departing face has gone.
        ASSERT_TRUE(api_merge_entities(survivor, departing).ok());
        EXPECT_EQ(note->entity(), survivor);
        EXPECT_FALSE(note->is_deleted());
        api_del_entity(body);
    }
}

TEST_F(NoteOwnerTest, ATransformMovesTheDisplayPropertiesOncePerList) {
    for (const note_kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        KEPXPMI_LEADER_GEN* leader = leader_to(1);
        KEPXPMI_DISPLAY_PROPERTIES* dp = shown_at(3, leader);
        FACE* face = new_face();
        kind.make(face, L"moved", dp);
        // A second note naming the same display properties moves them no further.
        kind.make(face, L"twin", dp);
        // The whole body is transformed, which reaches both notes on the face. The display point
        // goes from x = 3 to 4 and the leader's tail from 1 to 2; moving once per note would give
        // 5 and 3.
        ASSERT_TRUE(api_transform_entity(face->body(), translate_transf(KEPvector(1, 0, 0))).ok());
        EXPECT_EQ(dp->get_disp_pt(), KEPposition(4, 0, 0));
        EXPECT_EQ(leader->get_tail_pt(), KEPposition(2, 0, 0));
        // Deleting the body takes both notes. Display properties live as long as some note names
        // them, and the leader goes with them in turn.
        api_del_entity(face->body());
        EXPECT_TRUE(dp->is_deleted()) << "lost with the last note naming it";
        EXPECT_TRUE(leader->is_deleted());
    }
}

// A kernel copy of the owner gives the note's copy an info of its own, with display properties
// of its own.
TEST_F(NoteOwnerTest, AKernelCopyHasItsOwnInfoAndDisplayProperties) {
    for (const note_kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        KEPXPMI_LEADER_GEN* leader = leader_to(1);
        KEPXPMI_DISPLAY_PROPERTIES* dp = shown_at(3, leader);
        FACE* face = new_face();
        ATTRIB* note = kind.make(face, L"copied", dp);
        ENTITY* copied = nullptr;
        ASSERT_TRUE(api_copy_entity(face->body(), copied).ok());
        // The copy keeps the structure, so the copied note is looked for on the first face of the
        // copied body.
        const ATTRIB* copy = note_on(kind, static_cast<BODY*>(copied)->face(0));
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(kind.info(copy), nullptr);
        EXPECT_NE(kind.info(copy), kind.info(note));
        EXPECT_EQ(std::wstring(kind.info(copy)->GetText()), L"copied");
        KEPXPMI_DISPLAY_PROPERTIES* copy_dp = display_of(kind, copy);
        ASSERT_NE(copy_dp, nullptr);
        EXPECT_NE(copy_dp, dp);
        // Moving the copied body along y separates the two sets: the copy's point becomes (3, 1,
        // 0), while the original point and the original leader stay where they were.
        ASSERT_TRUE(api_transform_entity(copied, translate_transf(KEPvector(0, 1, 0))).ok());
        EXPECT_EQ(copy_dp->get_disp_pt(), KEPposition(3, 1, 0));
        EXPECT_EQ(dp->get_disp_pt(), KEPposition(3, 0, 0));
        EXPECT_EQ(leader->get_tail_pt(), KEPposition(1, 0, 0));
        // Deleting the copy must release only what the copy refers to. The original display
        // properties still have their note and stay alive until the original body is deleted
        // below.
        ASSERT_TRUE(api_del_entity(copied).ok());
        EXPECT_TRUE(copy_dp->is_deleted()) << "lost with the only note naming it";
        EXPECT_FALSE(dp->is_deleted());
        api_del_entity(face->body());
        EXPECT_TRUE(leader->is_deleted());
    }
}

// The roll-back copy records the note's state, which names the display properties the note
// names: rolling back gives back that same entity, not a clone of it.
TEST_F(NoteOwnerTest, RollBackGivesBackTheSameDisplayProperties) {
    for (const note_kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        KEPXPMI_DISPLAY_PROPERTIES* dp = shown_at(3);
        FACE* face = new_face();
        ATTRIB* note = kind.make(face, L"kept", dp);
        DELTA_STATE* state = nullptr;
        // The first noted state ends with the creation and the second, after the deletion, holds
        // the deletion alone. One step back therefore revives the note without undoing its
        // creation.
        api_note_state(state);
        ASSERT_TRUE(api_del_entity(note).ok());
        EXPECT_TRUE(dp->is_deleted()) << "lost with its last referrer";
        api_note_state(state);
        // The second round repeats the roll back and forward, so a reference that is lost or
        // counted twice in the first round shows up in the next.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(api_roll_n_states(1).ok());
            EXPECT_FALSE(note->is_deleted());
            EXPECT_FALSE(dp->is_deleted());
            // Comparing addresses is the point here: display properties with equal content but
            // another address would be a clone.
            EXPECT_EQ(display_of(kind, note), dp) << "the same entity, not a clone";
            EXPECT_EQ(std::wstring(kind.info(note)->GetText()), L"kept");
            ASSERT_TRUE(api_roll_n_states(-1).ok());
            EXPECT_TRUE(note->is_deleted());
            EXPECT_TRUE(dp->is_deleted());
        }
        // The last roll was forward, so the note and its display properties are deleted already;
        // the body with its face is what remains.
        api_del_entity(face->body());
    }
}

TEST_F(NoteOwnerTest, TheReferenceToDisplayPropertiesComesThroughEveryLossSequence) {
    for (const note_kind& kind : kinds) {
        // The case hands the shared checker a way to build a fresh model and a way to ask whether
        // the reference holds. Both lambdas capture the kind by reference, which holds because the
        // checker is called within the same round of the loop.
        const reference_case c = {kind.name,
                                  [&kind] {
                                      reference_model m;
                                      KEPXPMI_DISPLAY_PROPERTIES* dp = shown_at(2, leader_to(1));
                                      FACE* face = new_face();
                                      // The note is the side that refers and the display
                                      // properties are the side referred to; the body stands at
                                      // the top, as it carries the face and so the note.
                                      m.referrer = kind.make(face, L"note", dp);
                                      m.target = dp;
                                      m.tops = {face->body()};
                                      return m;
                                  },
                                  [&kind](const ENTITY* referrer, const ENTITY* target) {
                                      // The reference counts as kept only when it leads to the
                                      // very same entity, so a clone would not pass.
                                      return display_of(kind, referrer) == target;
                                  },
                                  true};
        check_reference_lifetimes(c);
    }
}

// A file whose info names an entity of another class (here the face that carries the note):
// the reference reads as absent, with a warning, and is saved again as none.
TEST_F(NoteOwnerTest, ADisplayPropertiesReferenceOfAnotherClassReadsAsAbsent) {
    for (const note_kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        FACE* face = new_face();
        kind.make(face, L"x", shown_at(1));
        ENTITY_LIST list;
        // Only the face is listed. Saving follows its references, which is how the body, the note
        // and the display properties get their records.
        list.add(face);
        const std::string text = save_to_text(list);
        api_del_entity(face->body());
        // The face is record 0, the body 1, the note 2 and its display properties 3.
        const std::string wrong = replaced_once(text, " 1 3500 $3 @1 x #", " 1 3500 $0 @1 x #");
        ENTITY_LIST restored;
        // The wrong reference must not fail the restore. It gives a warning, and the display
        // properties' record, which nothing names any more, gives the second.
        const outcome result = restore_from_text(wrong, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ASSERT_EQ(result.warnings().size(), 2u) << "and record 3 is no longer reached";
        EXPECT_NE(
            result.warnings()[0].find("where display_properties was expected reads as absent"),
            std::string::npos)
            << result.warnings()[0];
        const ATTRIB* back = note_on(kind, restored[0]);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(kind.info(back), nullptr);
        EXPECT_EQ(display_of(kind, back), nullptr);
        // The dropped reference is written as $-1, no entity, while the version 3500 and the text
        // of one character are kept.
        EXPECT_NE(save_to_text(restored).find(" 1 3500 $-1 @1 x #"), std::string::npos);
        api_del_entity(static_cast<FACE*>(restored[0])->body());
        delete_all(restored);
    }
}

// A note carried by the very display properties it names: it restores, saves again to the same
// bytes, and losing either entity loses both, which a roll-back brings back together.
TEST_F(NoteOwnerTest, ANoteOnItsOwnDisplayPropertiesRestoresAndGoes) {
    for (const note_kind& kind : kinds) {
        // Record 0 is the display properties, and its first reference, $1, is the note. The note's
        // record names $0 twice: first as its owner, then, behind 3500, as the display properties
        // of its info. @5 is the length of \"cycle\".
        const std::string file = text_file({
            "display_properties:1 $1 1 3500 $0 0 0 $-1",
            std::string(kind.chain) + " $-1 $-1 $-1 $0 1 3500 $0 @5 cycle",
        });
        for (const bool lose_note : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) +
                         (lose_note ? ", lose the note" : ", lose the display properties"));
            ENTITY_LIST restored;
            const outcome result = restore_from_text(file, restored);
            ASSERT_TRUE(result.ok()) << result.error_message();
            auto* dp = static_cast<KEPXPMI_DISPLAY_PROPERTIES*>(restored[0]);
            // The display properties are the owner in this lookup, where the other tests pass a
            // face.
            ATTRIB* note = note_on(kind, dp);
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(display_of(kind, note), dp);
            const std::string again = save_to_text(restored);
            ENTITY_LIST reread;
            ASSERT_TRUE(restore_from_text(again, reread).ok());
            // The comparison is between two saves and not with the hand-written file, so it asks
            // that saving is stable after a further restore.
            EXPECT_EQ(save_to_text(reread), again);
            delete_all(reread);

            DELTA_STATE* state = nullptr;
            api_note_state(state);
            // The loss can begin at either end of the cycle. Losing the note takes the last
            // reference to the display properties, and losing the display properties takes the
            // note they carry; neither path may run round the cycle again.
            ASSERT_TRUE(api_del_entity(lose_note ? static_cast<ENTITY*>(note) : dp).ok());
            EXPECT_TRUE(note->is_deleted());
            EXPECT_TRUE(dp->is_deleted());
            ASSERT_TRUE(api_roll_n_states(1).ok());
            EXPECT_FALSE(note->is_deleted());
            EXPECT_FALSE(dp->is_deleted());
            // Both entities come back in one step, and the reference must again lead to the same
            // display properties.
            EXPECT_EQ(display_of(kind, note), dp);
            // Rolling forward leaves both entities deleted, so the round ends with nothing to
            // clean up.
            ASSERT_TRUE(api_roll_n_states(-1).ok());
            EXPECT_TRUE(dp->is_deleted());
        }
    }
}

class NoteOwnerFileTest : public FileFormTest {};

TEST_P(NoteOwnerFileTest, EveryTruncationAndByteFlipRestoresOrFailsCleanly) {
    for (const note_kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        FACE* face = new_face();
        // The text has a character outside ASCII, and the note brings display properties and a
        // leader with it, so the damage also strikes an encoded character and the references
        // between several records.
        kind.make(face, L"n\u00F8te", shown_at(3, leader_to(1)));
        ENTITY_LIST list;
        list.add(face);
        const std::string bytes = save(list);
        // The entities go before the damage begins; the bytes alone are the input from here on.
        api_del_entity(face->body());
        expect_damage_restores_or_fails_cleanly(bytes, text_mode());
    }
}

// Gives the parameterized test above the file forms to run with; text_mode tells it which one is
// in use.
INSTANTIATE_FILE_FORMS(NoteOwnerFileTest);

}  // namespace
