// The flag note and its info: its record before and from version 1800, the multibyte cache,
// owner operations, copies, roll-back, the reference to display properties and hostile files.

#include <functional>
#include <string>
#include <vector>

#include "binary_file.hxx"
#include "file_form_test_support.hxx"
#include "kepxpmi/kepxpmi.hxx"
#include "note_test_support.hxx"
#include "record_text.hxx"
#include "reference_lifetime.hxx"

namespace {

const char* const flag_chain = "falgnote:3 kepxpmi:2 attrib:1";

ATTRIB_KEPXPMI_FLAGNOTE* flag_of(const ENTITY* owner) {
    return static_cast<ATTRIB_KEPXPMI_FLAGNOTE*>(
        find_attrib(owner, ATTRIB_KEPXPMI_TYPE, ATTRIB_KEPXPMI_FLAGNOTE_TYPE));
}

// A flag note on a new face of a new body; an info only when a text or display properties are
// given.
ATTRIB_KEPXPMI_FLAGNOTE* flag_note(const wchar_t* text, KEPXPMI_DISPLAY_PROPERTIES* dp = nullptr) {
    KEPXPMI_FLAGNOTE_INFO* info =
        text != nullptr || dp != nullptr ? new KEPXPMI_FLAGNOTE_INFO(text, dp) : nullptr;
    return new ATTRIB_KEPXPMI_FLAGNOTE(new FACE(new BODY()), info);
}

class FlagNoteTest : public LeakCheckedTest {};

TEST_F(FlagNoteTest, AccessorsAnswerFromTheInfoAndMakeNone) {
    KEPXPMI_DISPLAY_PROPERTIES* dp = shown_at(1);
    ATTRIB_KEPXPMI_FLAGNOTE* note = flag_note(L"flag 1", dp);
    ATTRIB_KEPXPMI_FLAGNOTE* bare = flag_note(nullptr);
    EXPECT_EQ(std::wstring(note->get_wtext()), L"flag 1");
    EXPECT_STREQ(note->get_text(), "flag 1");
    EXPECT_EQ(note->get_display_properties(), dp);
    EXPECT_EQ(bare->get_info(), nullptr);
    EXPECT_EQ(bare->get_text(), nullptr);
    EXPECT_EQ(bare->get_wtext(), nullptr);
    EXPECT_EQ(bare->get_display_properties(), nullptr);
    EXPECT_EQ(bare->get_info(), nullptr) << "no accessor makes an info";
    ASSERT_TRUE(api_transform_entity(body_of(bare), translate_transf(KEPvector(1, 0, 0))).ok());
    EXPECT_EQ(bare->get_info(), nullptr) << "nor does a transform";
    EXPECT_STREQ(note->type_name(), "falgnote");
    EXPECT_TRUE(is_ATTRIB_KEPXPMI_FLAGNOTE(note));
    EXPECT_TRUE(is_ATTRIB_KEPXPMI(note));
    EXPECT_FALSE(is_ATTRIB_KEPXPMI_FLAGNOTE(note->entity()));
    EXPECT_FALSE(is_ATTRIB_KEPXPMI_TEXT(note));
    EXPECT_EQ(note->identity(3), ATTRIB_KEPXPMI_FLAGNOTE_TYPE);
    api_del_entity(body_of(note));
    api_del_entity(body_of(bare));
}

// The multibyte text is made once and kept; a copy of the info starts without it.
TEST_F(FlagNoteTest, TheInfoCachesItsMultibyteText) {
    KEPXPMI_FLAGNOTE_INFO info(L"cached");
    const char* first = info.GetTextInChars();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "cached");
    EXPECT_EQ(info.GetTextInChars(), first) << "the same cached string";
    KEPXPMI_FLAGNOTE_INFO copy(info);
    EXPECT_NE(copy.GetTextInChars(), first);
    EXPECT_STREQ(copy.GetTextInChars(), "cached");
    KEPXPMI_FLAGNOTE_INFO empty;
    EXPECT_EQ(empty.GetTextInChars(), nullptr);
    // In the C locale a text outside ASCII has no multibyte form.
    KEPXPMI_FLAGNOTE_INFO wide(L"\u516C\u5DEE");
    EXPECT_EQ(wide.GetTextInChars(), nullptr);
    SizeAccumulator size;
    info.full_size(size, FALSE);
    EXPECT_EQ(size.sub_total(), sizeof(KEPXPMI_FLAGNOTE_INFO));
}

// Worked out by hand: before 1800 the attribute data alone; from 1800 the info behind its flag
// (stamp, display properties, text).
TEST_F(FlagNoteTest, RecordsHaveTheirTokens) {
    struct golden {
        const char* name;
        int version;
        const wchar_t* text;
        bool info;
        const char* data;
    };
    const golden cases[] = {
        {"before 1800", 1799, L"flag", true, "$-1 $-1 $-1 $0"},
        {"from 1800", 1800, L"flag", true, "$-1 $-1 $-1 $0 1 3500 $-1 @4 flag"},
        {"info without text", 3500, nullptr, true, "$-1 $-1 $-1 $0 1 3500 $-1 @0 "},
        {"no info", 3500, nullptr, false, "$-1 $-1 $-1 $0 0"},
    };
    for (const golden& c : cases) {
        SCOPED_TRACE(c.name);
        auto* note = new ATTRIB_KEPXPMI_FLAGNOTE(
            new FACE(new BODY()), c.info ? new KEPXPMI_FLAGNOTE_INFO(c.text) : nullptr);
        ENTITY_LIST list;
        list.add(note->entity());
        EXPECT_EQ(record_data(save_to_text_at(list, c.version), flag_chain), c.data);
        api_del_entity(body_of(note));
    }
}

class FlagNoteFileTest : public FileFormTest {};

TEST_P(FlagNoteFileTest, RoundTripsAtEachVersionBoundary) {
    struct version_case {
        int version;
        bool saved;
        bool info;
    };
    const version_case cases[] = {{1599, false, false},
                                  {1600, true, false},
                                  {1799, true, false},
                                  {1800, true, true},
                                  {3500, true, true}};
    for (const version_case& c : cases) {
        SCOPED_TRACE(c.version);
        KEPXPMI_LEADER_GEN* leader = leader_to(2);
        ATTRIB_KEPXPMI_FLAGNOTE* note = flag_note(L"\u25C6 flag", shown_at(4, leader));
        new ATTRIB_KEPXPMI_FLAGNOTE(note->entity(), new KEPXPMI_FLAGNOTE_INFO());
        ENTITY_LIST list;
        list.add(body_of(note));
        const std::string bytes = save_at(list, c.version);
        ENTITY_LIST restored;
        const outcome result = restore(bytes, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        const ATTRIB_KEPXPMI_FLAGNOTE* back = flag_of(static_cast<BODY*>(restored[0])->face(0));
        if (!c.saved) {
            EXPECT_EQ(back, nullptr);
        } else {
            ASSERT_NE(back, nullptr);
            ASSERT_TRUE(is_ATTRIB_KEPXPMI_FLAGNOTE(back->next()));
            const auto* empty = static_cast<const ATTRIB_KEPXPMI_FLAGNOTE*>(back->next());
            if (c.info) {
                EXPECT_EQ(std::wstring(back->get_wtext()), L"\u25C6 flag");
                EXPECT_EQ(back->get_text(), nullptr) << "no multibyte form in the C locale";
                const KEPXPMI_DISPLAY_PROPERTIES* dp = back->get_display_properties();
                ASSERT_NE(dp, nullptr);
                EXPECT_EQ(dp->get_disp_pt(), KEPposition(4, 0, 0));
                EXPECT_EQ(leaders_of(dp->get_leaders()).size(), 1u);
                ASSERT_NE(empty->get_wtext(), nullptr) << "an empty text is present";
                EXPECT_EQ(*empty->get_wtext(), L'\0');
            } else {
                EXPECT_EQ(back->get_info(), nullptr) << "the text is not saved before 1800";
                EXPECT_EQ(back->get_text(), nullptr);
                EXPECT_EQ(back->get_wtext(), nullptr);
                EXPECT_EQ(empty->get_info(), nullptr);
            }
            EXPECT_EQ(save_at(restored, c.version), bytes);
        }
        delete_all(restored);
        delete_all(list);
        api_del_entity(leader);
    }
}

// Before 1800 a flag note kept where it is shown in extended info on itself, which no save writes
// and no transform moves: the note is shown from it when asked, and keeps it through a save at a
// newer version, a copy of its owner and a transform, each the first thing done after the read.
TEST_P(FlagNoteFileTest, AVersion1700NoteIsShownWhereItsExtendedInfoSays) {
    const std::string text = replaced_once(
        text_file({"face:1 $1 $-1 0", std::string(flag_chain) + " $2 $-1 $-1 $0",
                   "pmi_extended_info:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $1 3500 1.0 2.0 3.0 0.0 "
                   "0.0 1.0 1.0 0.0 0.0 1 $3",
                   "leader_general:1 $-1 7 1.0 2.0 3.0 4.0 5.0 6.0"}),
        "VEXO TEXT 3500 ", "VEXO TEXT 1700 ");
    struct change_case {
        const char* name;
        // Changes the restored owner; answers the owner of the note to look at, and adds what
        // it made to `made`.
        std::function<ENTITY*(ENTITY* owner, ENTITY_LIST& made)> change;
        double moved;  // along z
    };
    const change_case cases[] = {
        {"asked", [](ENTITY* owner, ENTITY_LIST&) { return owner; }, 0},
        {"saved at 3500 and read again",
         [this](ENTITY* owner, ENTITY_LIST& made) -> ENTITY* {
             ENTITY_LIST list;
             list.add(owner);
             const outcome result = restore(save(list), made);
             EXPECT_TRUE(result.ok()) << result.error_message();
             return made.count() > 0 ? made[0] : nullptr;
         },
         0},
        {"owner copied",
         [](ENTITY* owner, ENTITY_LIST& made) -> ENTITY* {
             ENTITY* copy = nullptr;
             EXPECT_TRUE(api_copy_entity(owner, copy).ok());
             made.add(copy);
             return copy;
         },
         0},
        {"owner moved",
         [](ENTITY* owner, ENTITY_LIST&) {
             EXPECT_TRUE(api_transform_entity(owner, translate_transf(KEPvector(0, 0, 5))).ok());
             return owner;
         },
         5},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY_LIST restored;
        const outcome result = restore(text_mode() ? text : bin::from_text(text), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ENTITY_LIST made;
        const ENTITY* owner = c.change(restored[0], made);
        const ATTRIB_KEPXPMI_FLAGNOTE* note = owner != nullptr ? flag_of(owner) : nullptr;
        ASSERT_NE(note, nullptr);
        const KEPXPMI_DISPLAY_PROPERTIES* display = note->get_display_properties();
        EXPECT_NE(display, nullptr);
        if (display != nullptr) {
            EXPECT_EQ(display->get_disp_pt(), KEPposition(1, 2, 3 + c.moved));
            EXPECT_EQ(display->get_disp_plane_normal(), KEPvector(0, 0, 1));
            EXPECT_EQ(display->get_primary_direction(), KEPvector(1, 0, 0));
            EXPECT_EQ(leaders_of(display->get_leaders()).size(), 1u);
            if (display->get_leaders().count() == 1) {
                EXPECT_EQ(leader_at(display->get_leaders(), 0)->get_tail_pt(),
                          KEPposition(4, 5, 6 + c.moved));
            }
        }
        delete_all(made);
        delete_all(restored);
    }
}

INSTANTIATE_FILE_FORMS(FlagNoteFileTest);

// --- Hand-written files --------------------------------------------------------------------

// Hand-written records: of the older layout (a file of version 1700, the attribute data alone),
// and of the newer one with a flag other than 1 or a stamp of its own. Saved again at 3500, each
// writes what it read.
TEST_F(FlagNoteTest, HandWrittenRecordsReadAsTheirLayoutSays) {
    struct read_case {
        const char* name;
        int version;
        std::string data;
        bool info;
        const char* saved_again;  // the note's own data
    };
    const read_case cases[] = {
        {"the older layout", 1700, "", false, "0"},
        {"a flag other than 1", 3500, " 2", false, "0"},
        {"an older stamp", 3500, " 1 1900 $-1 @1 x", true, "1 1900 $-1 @1 x"},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = replaced_once(
            text_file({"face:1 $1 $-1 0", std::string(flag_chain) + " $-1 $-1 $-1 $0" + c.data}),
            "VEXO TEXT 3500 ", "VEXO TEXT " + std::to_string(c.version) + " ");
        ENTITY_LIST restored;
        const outcome result = restore_from_text(file, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_TRUE(result.warnings().empty());
        const ATTRIB_KEPXPMI_FLAGNOTE* note = flag_of(restored[0]);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->get_info() != nullptr, c.info);
        EXPECT_EQ(note->get_display_properties(), nullptr);
        if (c.info) {
            EXPECT_STREQ(note->get_text(), "x");
        }
        EXPECT_EQ(record_data(save_to_text(restored), flag_chain),
                  std::string("$-1 $-1 $-1 $0 ") + c.saved_again);
        delete_all(restored);
    }
}

}  // namespace
