// The text note and its info: both record generations and the font-type rules, the info made
// on demand, owner operations, copies, roll-back, references to display properties, debug
// output and hostile files.

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "file_form_test_support.hxx"
#include "kepxpmi/kepxpmi.hxx"
#include "note_test_support.hxx"
#include "record_text.hxx"
#include "reference_lifetime.hxx"

namespace {

const char* const text_chain = "text:3 kepxpmi:2 attrib:1";

KEPXPMI_TEXT_STYLE italic_style(int font_type) {
    KEPXPMI_TEXT_STYLE style;
    style.font_type = font_type;
    style.italic = 1;
    style.overline = 1;
    style.ratio = 0.8;
    style.slant = 0.25;
    style.height = 3.5;
    style.color[2] = 0.5;
    return style;
}

ATTRIB_KEPXPMI_TEXT* text_of_face(const FACE* face) {
    return static_cast<ATTRIB_KEPXPMI_TEXT*>(
        find_attrib(face, ATTRIB_KEPXPMI_TYPE, ATTRIB_KEPXPMI_TEXT_TYPE));
}

// A note of the older form on a new face of a new body.
ATTRIB_KEPXPMI_TEXT* old_note(const char* text, const KEPXPMI_TEXT_STYLE& style) {
    auto* note = new ATTRIB_KEPXPMI_TEXT(new FACE(new BODY()), text);
    note->set_style(style);
    return note;
}

// A note of the newer form on a new face of a new body.
ATTRIB_KEPXPMI_TEXT* new_note(const wchar_t* text, KEPXPMI_DISPLAY_PROPERTIES* dp) {
    return new ATTRIB_KEPXPMI_TEXT(new FACE(new BODY()), nullptr, new KEPXPMI_TEXT_INFO(text, dp));
}

void expect_style(const KEPXPMI_TEXT_STYLE& expected, const KEPXPMI_TEXT_STYLE& actual) {
    EXPECT_EQ(actual.font_type, expected.font_type);
    EXPECT_EQ(actual.fixed_pitch, expected.fixed_pitch);
    EXPECT_EQ(actual.bold, expected.bold);
    EXPECT_EQ(actual.italic, expected.italic);
    EXPECT_EQ(actual.underline, expected.underline);
    EXPECT_EQ(actual.strike_through, expected.strike_through);
    EXPECT_EQ(actual.overline, expected.overline);
    EXPECT_EQ(actual.ratio, expected.ratio);
    EXPECT_EQ(actual.slant, expected.slant);
    EXPECT_EQ(actual.height, expected.height);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(actual.color[i], expected.color[i]) << i;
}

// A text file of the given version holding the records given, the first one top-level.
std::string text_file_at(int version, const std::vector<std::string>& records) {
    std::string file = text_file(records);
    return replaced_once(file, "VEXO TEXT 3500 ", "VEXO TEXT " + std::to_string(version) + " ");
}

// A face holding only the records given after it, the first of them its first attribute.
std::vector<std::string> face_with(const std::vector<std::string>& attributes) {
    std::vector<std::string> records = {"face:1 $1 $-1 0"};
    records.insert(records.end(), attributes.begin(), attributes.end());
    return records;
}

std::string debug_text_of(const ENTITY* entity) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), std::fclose);
    entity->debug_ent(file.get());
    std::rewind(file.get());
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file.get()) != nullptr)
        text += buffer;
    return text;
}

class TextNoteTest : public LeakCheckedTest {};

TEST_F(TextNoteTest, ConstructorsTakeTheTextAndTheInfo) {
    auto* face = new FACE(new BODY());
    auto* plain = new ATTRIB_KEPXPMI_TEXT(face, "plain");
    auto* info = new KEPXPMI_TEXT_INFO(L"from the info");
    auto* from_info = new ATTRIB_KEPXPMI_TEXT(face, nullptr, info);
    auto* both = new ATTRIB_KEPXPMI_TEXT(face, "mine", new KEPXPMI_TEXT_INFO(L"the info's"));
    auto* bare = new ATTRIB_KEPXPMI_TEXT();

    EXPECT_STREQ(plain->get_text(), "plain");
    EXPECT_EQ(plain->get_info(), nullptr) << "made only when needed";
    EXPECT_EQ(plain->entity(), face);
    EXPECT_EQ(from_info->get_info(), info);
    EXPECT_STREQ(from_info->get_text(), "from the info") << "made from the info's text at once";
    EXPECT_STREQ(both->get_text(), "mine");
    EXPECT_EQ(bare->get_text(), nullptr);
    EXPECT_EQ(bare->entity(), nullptr);
    expect_style(KEPXPMI_TEXT_STYLE(), plain->get_style());
    EXPECT_STREQ(plain->type_name(), "text");
    EXPECT_TRUE(is_ATTRIB_KEPXPMI(plain));
    EXPECT_TRUE(is_ATTRIB_KEPXPMI_TEXT(plain));
    EXPECT_FALSE(is_ATTRIB_KEPXPMI_TEXT(face));
    EXPECT_EQ(plain->identity(3), ATTRIB_KEPXPMI_TEXT_TYPE);
    EXPECT_EQ(plain->identity(2), ATTRIB_KEPXPMI_TYPE);
    api_del_entity(bare);
    api_del_entity(face->body());
}

// The info of an older note: its text in wide form and, when the owner carries extended info,
// display properties made from it, with text properties of the note's style.
TEST_F(TextNoteTest, TheInfoIsMadeFromTheOlderForm) {
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "with extended info" : "without extended info");
        KEPXPMI_LEADER_GEN* leader = leader_to(1);
        ATTRIB_KEPXPMI_TEXT* note = old_note("note", italic_style(4));
        if (extended)
            new KEPXPMI_EXTENDED_INFO(note, KEPposition(1, 2, 3), KEPvector(0, 0, 1),
                                      KEPvector(1, 0, 0), leader_list({leader}));
        EXPECT_EQ(std::wstring(note->get_wtext()), L"note");
        ASSERT_NE(note->get_info(), nullptr);
        KEPXPMI_DISPLAY_PROPERTIES* dp = note->get_display_properties();
        if (extended) {
            ASSERT_NE(dp, nullptr);
            EXPECT_EQ(dp->get_disp_pt(), KEPposition(1, 2, 3));
            EXPECT_EQ(leaders_of(dp->get_leaders()), std::vector<KEPXPMI_LEADER_GEN*>{leader});
            const KEPXPMI_TEXT_PROPERTIES* text_properties = dp->get_text_properties();
            ASSERT_NE(text_properties, nullptr);
            EXPECT_EQ(text_properties->get_font_type(), 4);
            EXPECT_EQ(text_properties->is_italic(), 1);
            EXPECT_EQ(text_properties->is_overline(), 1);
            EXPECT_EQ(text_properties->is_bold(), 0);
            EXPECT_EQ(text_properties->get_ratio(), 0.8);
            EXPECT_EQ(text_properties->get_slant(), 0.25);
            EXPECT_EQ(text_properties->get_height(), 3.5);
            EXPECT_EQ(text_properties->get_color()[2], 0.5);
        } else {
            EXPECT_EQ(dp, nullptr) << "the text properties made for it are lost again";
        }
        const KEPXPMI_TEXT_INFO* made = note->get_info();
        note->PopulatePMITextInfo();
        EXPECT_EQ(note->get_info(), made) << "made once";
        api_del_entity(body_of(note));
        api_del_entity(leader);
    }
}

// The builder's case for a text note: a text info from the note's text, with display properties
// from its extended info when it has one.
TEST_F(TextNoteTest, TheInfoBuilderMakesATextInfo) {
    ATTRIB_KEPXPMI_TEXT* note = old_note("built", KEPXPMI_TEXT_STYLE());
    new KEPXPMI_EXTENDED_INFO(note, KEPposition(1, 2, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                              VOID_LIST());
    KEPXPMI_INFO* record = nullptr;
    EXPECT_EQ(BuildPMIInfo(note, nullptr, record), 1);
    ASSERT_NE(record, nullptr);
    auto* info = static_cast<KEPXPMI_TEXT_INFO*>(record);
    EXPECT_EQ(std::wstring(info->GetText()), L"built");
    KEPXPMI_DISPLAY_PROPERTIES* dp = info->GetDisplayProperties();
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(1, 2, 3));
    EXPECT_EQ(dp->get_text_properties(), nullptr);
    EXPECT_EQ(note->get_info(), nullptr) << "the builder fills the record it is given";
    delete record;
    api_del_entity(dp);
    api_del_entity(body_of(note));
}

TEST_F(TextNoteTest, DebugOutputNamesTheTextAndTheFontType) {
    struct debug_case {
        int font_type;
        const char* line;
    };
    const debug_case cases[] = {
        {1, "text font type :: Simplex\n"}, {2, "text font type :: Din\n"},
        {7, "text font type :: Century\n"}, {9, "text font type :: IGES_1003\n"},
        {0, "text font type :: \n"},        {10, "text font type :: \n"},
    };
    for (const debug_case& c : cases) {
        SCOPED_TRACE(c.font_type);
        ATTRIB_KEPXPMI_TEXT* note = old_note("hello", italic_style(c.font_type));
        const std::string text = debug_text_of(note);
        EXPECT_NE(text.find("\ntext: hello\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n" + std::string(c.line)), std::string::npos) << text;
        EXPECT_NE(text.find("  owner: face "), std::string::npos) << "the root's part first";
        api_del_entity(body_of(note));
    }
    ATTRIB_KEPXPMI_TEXT* bare = old_note(nullptr, KEPXPMI_TEXT_STYLE());
    EXPECT_NE(debug_text_of(bare).find("\ntext: null\n"), std::string::npos);
    api_del_entity(body_of(bare));
}

// --- Records --------------------------------------------------------------------------------

// Worked out by hand: after the attribute data, below 1800 the text, the font type (0 for one
// without a name), the six flags, ratio, slant, height and colour; from 1800 the info record
// behind its flag: stamp, display properties and the wide text.
TEST_F(TextNoteTest, RecordsOfBothGenerationsHaveTheirTokens) {
    struct golden {
        const char* name;
        int version;
        int font_type;
        const char* data;
    };
    const golden cases[] = {
        {"older form", 1799, 4, "$-1 $-1 $-1 $0 @4 note 4 0 0 1 0 0 1 0.8 0.25 3.5 0 0 0.5"},
        {"font type 9", 1600, 9, "$-1 $-1 $-1 $0 @4 note 9 0 0 1 0 0 1 0.8 0.25 3.5 0 0 0.5"},
        {"font type 12", 1600, 12, "$-1 $-1 $-1 $0 @4 note 0 0 0 1 0 0 1 0.8 0.25 3.5 0 0 0.5"},
        {"font type -3", 1600, -3, "$-1 $-1 $-1 $0 @4 note 0 0 0 1 0 0 1 0.8 0.25 3.5 0 0 0.5"},
        {"info made on save", 1800, 4, "$-1 $-1 $-1 $0 1 3500 $-1 @4 note"},
    };
    for (const golden& c : cases) {
        SCOPED_TRACE(c.name);
        ATTRIB_KEPXPMI_TEXT* note = old_note("note", italic_style(c.font_type));
        ENTITY_LIST list;
        list.add(note->entity());
        EXPECT_EQ(record_data(save_to_text_at(list, c.version), text_chain), c.data);
        EXPECT_EQ(note->get_info() != nullptr, c.version >= 1800) << "a save from 1800 keeps it";
        api_del_entity(body_of(note));
    }
    ATTRIB_KEPXPMI_TEXT* shown = new_note(L"\u00D8 12", shown_at(5));
    ENTITY_LIST list;
    list.add(shown->entity());
    const std::string text = save_to_text(list);
    EXPECT_EQ(record_data(text, text_chain), "$-1 $-1 $-1 $0 1 3500 $3 @5 \xC3\x98 12");
    EXPECT_EQ(saved_record(text, 3).substr(0, 24), "-3 display_properties:1 ");
    api_del_entity(body_of(shown));
}

// Hand-written records of the older layout: the reader takes the font types the older reader
// took (0 to 8) and any other as 1.
TEST_F(TextNoteTest, OlderRecordsReadTheFontTypeAsTheOlderReaderDid) {
    struct font_case {
        const char* written;
        int read;
    };
    const font_case cases[] = {{"5", 5}, {"0", 0}, {"8", 8}, {"9", 1}, {"-3", 1}, {"70000", 1}};
    for (const font_case& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string file =
            text_file_at(1700, face_with({std::string(text_chain) + " $-1 $-1 $-1 $0 @5 older " +
                                          c.written + " 1 1 0 1 0 1 0.5 -2 7 0.25 0.5 1"}));
        ENTITY_LIST restored;
        const outcome result = restore_from_text(file, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        const ATTRIB_KEPXPMI_TEXT* note = text_of_face(static_cast<FACE*>(restored[0]));
        ASSERT_NE(note, nullptr);
        EXPECT_STREQ(note->get_text(), "older");
        EXPECT_EQ(note->get_info(), nullptr);
        KEPXPMI_TEXT_STYLE expected;
        expected.font_type = c.read;
        expected.fixed_pitch = 1;
        expected.bold = 1;
        expected.underline = 1;
        expected.overline = 1;
        expected.ratio = 0.5;
        expected.slant = -2;
        expected.height = 7;
        expected.color[0] = 0.25;
        expected.color[1] = 0.5;
        expected.color[2] = 1;
        expect_style(expected, note->get_style());
        delete_all(restored);
    }
}

// Hand-written records of the newer layout: the flag and the info, the text made again from
// the info's at pointer fix-up.
TEST_F(TextNoteTest, NewerRecordsReadTheInfoAndMakeTheTextAgain) {
    struct info_case {
        const char* name;
        const char* data;
        bool info;
        const wchar_t* wide;
        const char* text;
    };
    const info_case cases[] = {
        {"with a text", "1 2000 $-1 @5 hello", true, L"hello", "hello"},
        {"with an empty text", "1 3500 $-1 @0 ", true, L"", ""},
        {"no info", "0", false, nullptr, nullptr},
        {"a flag other than 1", "2", false, nullptr, nullptr},
    };
    for (const info_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file =
            text_file(face_with({std::string(text_chain) + " $-1 $-1 $-1 $0 " + c.data}));
        ENTITY_LIST restored;
        const outcome result = restore_from_text(file, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        const ATTRIB_KEPXPMI_TEXT* note = text_of_face(static_cast<FACE*>(restored[0]));
        ASSERT_NE(note, nullptr);
        expect_style(KEPXPMI_TEXT_STYLE(), note->get_style());
        if (c.info) {
            ASSERT_NE(note->get_info(), nullptr);
            ASSERT_NE(note->get_info()->GetText(), nullptr) << "an empty text is present";
            EXPECT_EQ(std::wstring(note->get_info()->GetText()), c.wide);
            EXPECT_STREQ(note->get_text(), c.text);
            EXPECT_EQ(note->get_info()->GetDisplayProperties(), nullptr);
        } else {
            EXPECT_EQ(note->get_info(), nullptr);
            EXPECT_EQ(note->get_text(), nullptr);
        }
        delete_all(restored);
    }
}

// --- Owner operations and copies -----------------------------------------------------------

// An info made on demand is a recorded change: rolled back, the note is as it was, without info
// and without the entities made for it; rolled forward, it has them again.
TEST_F(TextNoteTest, AnInfoMadeOnDemandIsRolledBackWithWhatWasMadeForIt) {
    ATTRIB_KEPXPMI_TEXT* note = old_note("old", italic_style(2));
    new KEPXPMI_EXTENDED_INFO(note, KEPposition(7, 0, 0), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                              VOID_LIST());
    DELTA_STATE* state = nullptr;
    api_note_state(state);
    ASSERT_TRUE(api_transform_entity(body_of(note), translate_transf(KEPvector(1, 0, 0))).ok());
    KEPXPMI_DISPLAY_PROPERTIES* dp = note->get_info()->GetDisplayProperties();
    ASSERT_NE(dp, nullptr);
    const KEPXPMI_TEXT_PROPERTIES* text_properties = dp->get_text_properties();
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_EQ(note->get_info(), nullptr);
    EXPECT_TRUE(dp->is_deleted());
    EXPECT_TRUE(text_properties->is_deleted());
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    ASSERT_NE(note->get_info(), nullptr);
    EXPECT_EQ(note->get_info()->GetDisplayProperties(), dp);
    EXPECT_EQ(dp->get_disp_pt(), KEPposition(8, 0, 0));
    EXPECT_EQ(dp->get_text_properties(), text_properties);
    api_del_entity(body_of(note));
}

// A split gives the new piece a note of the same style without the multibyte text (its text is
// in the info, made first for the older note); a kernel copy copies the multibyte text too.
TEST_F(TextNoteTest, SplitsAndCopiesKeepTheStyle) {
    ATTRIB_KEPXPMI_TEXT* note = old_note("styled", italic_style(6));
    ENTITY* piece = nullptr;
    ASSERT_TRUE(api_split_entity(note->entity(), piece).ok());
    const ATTRIB_KEPXPMI_TEXT* split = text_of_face(static_cast<FACE*>(piece));
    ASSERT_NE(split, nullptr);
    expect_style(italic_style(6), split->get_style());
    EXPECT_EQ(split->get_text(), nullptr);
    ASSERT_NE(split->get_info(), nullptr);
    EXPECT_NE(split->get_info(), note->get_info());
    ENTITY* copied = nullptr;
    ASSERT_TRUE(api_copy_entity(body_of(note), copied).ok());
    const ATTRIB_KEPXPMI_TEXT* copy = text_of_face(static_cast<BODY*>(copied)->face(0));
    ASSERT_NE(copy, nullptr);
    expect_style(italic_style(6), copy->get_style());
    EXPECT_STREQ(copy->get_text(), "styled");
    EXPECT_NE(copy->get_text(), note->get_text());
    api_del_entity(copied);
    api_del_entity(body_of(note));
}

// An older note, which keeps its text in the multibyte form alone, gives its text to the note
// that a split piece, an owner's copy or a flattened entity receives; each later save writes it.
TEST_F(TextNoteTest, ANoteMadeFromAnOlderOneKeepsItsText) {
    struct made_case {
        const char* name;
        ATTRIB_KEPXPMI_TEXT* (*make)(ATTRIB_KEPXPMI_TEXT* note);
    };
    const made_case cases[] = {
        {"split",
         [](ATTRIB_KEPXPMI_TEXT* note) {
             ENTITY* piece = nullptr;
             EXPECT_TRUE(api_split_entity(note->entity(), piece).ok());
             return text_of_face(static_cast<FACE*>(piece));
         }},
        {"owner's copy",
         [](ATTRIB_KEPXPMI_TEXT* note) {
             note->copy_owner(new FACE(body_of(note)));
             return text_of_face(body_of(note)->face(1));
         }},
        {"data onto another note",
         [](ATTRIB_KEPXPMI_TEXT* note) {
             auto* made = new ATTRIB_KEPXPMI_TEXT(new FACE(body_of(note)));
             note->CopyNonOwnerDataTo(*made);
             return made;
         }},
    };
    for (const made_case& c : cases) {
        SCOPED_TRACE(c.name);
        ATTRIB_KEPXPMI_TEXT* note = old_note("older text", italic_style(3));
        const ATTRIB_KEPXPMI_TEXT* made = c.make(note);
        ASSERT_NE(made, nullptr);
        const auto text_of = [](const ATTRIB_KEPXPMI_TEXT* n) {
            const wchar_t* text = n->get_wtext();
            return text != nullptr ? std::wstring(text) : std::wstring(L"<absent>");
        };
        EXPECT_EQ(text_of(made), L"older text");
        expect_style(italic_style(3), made->get_style());
        EXPECT_EQ(text_of(note), L"older text");
        api_del_entity(body_of(note));
    }
}

// The info of an older note is made before its display properties are transformed; they come
// from its extended info and move once per list.
TEST_F(TextNoteTest, ATransformMakesTheInfoFirst) {
    ATTRIB_KEPXPMI_TEXT* note = old_note("old", italic_style(2));
    new KEPXPMI_EXTENDED_INFO(note, KEPposition(7, 0, 0), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                              VOID_LIST());
    const KEPtransf shift = translate_transf(KEPvector(1, 0, 0));
    ENTITY_LIST done;
    note->trans_owner_list(shift, done);
    note->trans_owner_list(shift, done);
    ASSERT_NE(note->get_info(), nullptr);
    ASSERT_NE(note->get_info()->GetDisplayProperties(), nullptr);
    EXPECT_EQ(note->get_info()->GetDisplayProperties()->get_disp_pt(), KEPposition(8, 0, 0));
    api_del_entity(body_of(note));
}

// --- Hand-written hostile files ------------------------------------------------------------

class TextNoteFileTest : public FileFormTest {};

// Each version where the record changes, in both forms: not saved before 1600, the older form
// to 1799 (a font type of 9 comes back as 1), the info from 1800; what is read saves again to
// the same bytes.
TEST_P(TextNoteFileTest, RoundTripsAtEachVersionBoundary) {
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
        for (int font_type : {3, 9}) {
            SCOPED_TRACE(std::to_string(c.version) + ", font type " + std::to_string(font_type));
            KEPXPMI_LEADER_GEN* leader = leader_to(2);
            ATTRIB_KEPXPMI_TEXT* old = old_note("cafe", italic_style(font_type));
            new ATTRIB_KEPXPMI_TEXT(old->entity(), nullptr,
                                    new KEPXPMI_TEXT_INFO(L"\u516C\u5DEE", shown_at(4, leader)));
            ENTITY_LIST list;
            list.add(body_of(old));
            const std::string bytes = save_at(list, c.version);
            ENTITY_LIST restored;
            const outcome result = restore(bytes, restored);
            ASSERT_TRUE(result.ok()) << result.error_message();
            const FACE* face = static_cast<BODY*>(restored[0])->face(0);
            const ATTRIB_KEPXPMI_TEXT* back = text_of_face(face);
            if (!c.saved) {
                EXPECT_EQ(back, nullptr);
            } else {
                ASSERT_NE(back, nullptr);
                ASSERT_TRUE(is_ATTRIB_KEPXPMI_TEXT(back->next()));
                const auto* back_shown = static_cast<const ATTRIB_KEPXPMI_TEXT*>(back->next());
                EXPECT_STREQ(back->get_text(), "cafe");
                EXPECT_EQ(back->get_info() != nullptr, c.info);
                if (c.info) {
                    EXPECT_EQ(std::wstring(back->get_info()->GetText()), L"cafe");
                    expect_style(KEPXPMI_TEXT_STYLE(), back->get_style());
                    const KEPXPMI_DISPLAY_PROPERTIES* dp =
                        back_shown->get_info()->GetDisplayProperties();
                    ASSERT_NE(dp, nullptr);
                    EXPECT_EQ(dp->get_disp_pt(), KEPposition(4, 0, 0));
                    EXPECT_EQ(dp->get_leaders().count(), 1);
                    EXPECT_EQ(std::wstring(back_shown->get_info()->GetText()), L"\u516C\u5DEE");
                } else {
                    KEPXPMI_TEXT_STYLE expected = italic_style(font_type == 9 ? 1 : font_type);
                    expect_style(expected, back->get_style());
                    // The older form holds no info: the newer note keeps only its multibyte
                    // text, which the C locale cannot make from the info's.
                    EXPECT_EQ(back_shown->get_info(), nullptr);
                    EXPECT_STREQ(back_shown->get_text(), "");
                }
                // Saved again, what was read gives the same bytes, but for a font type of 9
                // in the older form, which reads back as 1.
                if (!c.info && font_type == 9)
                    old->set_style(italic_style(1));
                EXPECT_EQ(save_at(restored, c.version), save_at(list, c.version));
            }
            delete_all(restored);
            delete_all(list);
            api_del_entity(leader);
        }
    }
}

INSTANTIATE_FILE_FORMS(TextNoteFileTest);

}  // namespace
