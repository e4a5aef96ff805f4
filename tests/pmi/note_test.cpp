// The structured note: its record, the one-string layout of older files taken apart and put
// together, and the release test of files of version 3300.

#include <string>
#include <vector>

#include "record_text.hxx"
#include "tolerance_test_support.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(NOTE_HOLDER, )

// An entity whose record is a structured note followed by a marker, so that a test sees whether
// the note's reader kept its place in the file.
class NOTE_HOLDER : public ENTITY {
    // The macro declares the entity members; the save, restore, scan, copy and fix functions
    // defined below fill in the part that belongs to this class.
    VEXO_DECLARE_ENTITY(NOTE_HOLDER, ENTITY)

    // Takes ownership of the note.
    explicit NOTE_HOLDER(KEPXPMI_NOTE* note = nullptr, int marker = 0)
        : note_(note), marker_(marker) {}
    const KEPXPMI_NOTE* note() const { return note_; }
    int marker() const { return marker_; }

  protected:
    // A holder is the only owner of its note, so a copy or a roll-back holder must have a note of
    // its own, or the same note would be deleted twice.
    ~NOTE_HOLDER() override { delete note_; }

  private:
    // Null in a holder made by default until restore_fields or copy_fields sets it. Saving and
    // copying read through it, so a holder needs a note before either.
    KEPXPMI_NOTE* note_;
    int marker_;
};

VEXO_DEFINE_ENTITY(NOTE_HOLDER, ENTITY, "test_note_holder", ENTITY_subclasses)

void NOTE_HOLDER::save_fields(ENTITY_LIST&) const {
    // The note goes first and the marker last, and restore_fields reads in the same order. A note
    // that reads too much or too little therefore spoils the marker.
    note_->Save();
    write_int(marker_);
}
void NOTE_HOLDER::restore_fields() {
    // The new note replaces the pointer without deleting anything, so this relies on a holder made
    // by default, whose note is still null.
    note_ = new KEPXPMI_NOTE();
    note_->Restore();
    marker_ = read_int();
}
// A note holds texts and no references to entities, so there is nothing to add to the list here
// and nothing to fix after a restore or copy.
void NOTE_HOLDER::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void NOTE_HOLDER::copy_fields(ENTITY_LIST&, const NOTE_HOLDER* from, pointer_map*, logical,
                              SCAN_TYPE) {
    note_ = new KEPXPMI_NOTE(*from->note_);
    marker_ = from->marker_;
}
void NOTE_HOLDER::fix_fields(ENTITY*[], SCAN_TYPE) {}
void NOTE_HOLDER::fixup_fields(NOTE_HOLDER* rollback) const {
    // The roll-back holder gets a deep copy, because it deletes its note on its own and must keep
    // the old texts when the live note goes.
    rollback->note_ = new KEPXPMI_NOTE(*note_);
}

namespace {

const char* const holder_chain = "test_note_holder:1";
const std::wstring sep = kepxpmi_note_separator;
// The field separator is a single character, made into a string here so that the expected texts
// can be joined with +.
const std::wstring diamond(1, kepxpmi_field_separator);

// The seven slots of a note, in slot order, for comparison.

// The record data of a holder whose note has the seven texts given (file tokens), the first
// being the upper text and note text joined, and the marker 5.
std::string holder_data(const std::vector<std::wstring>& texts, int count = 7) {
    // The count is apart from the texts so that records with other counts can be written. The
    // texts U and L with the count 2 give \"$-1 2 @1 U @1 L 5\".
    std::string data = "$-1 " + std::to_string(count);
    for (const std::wstring& text : texts)
        data += " " + wide_token(text);
    return data + " 5";
}

// An absent text is a null pointer and is shown without quotes; an empty one is shown as a pair of
// quotes. The tests depend on that difference.
const std::vector<std::wstring> none(7, L"<absent>");

class NoteTest : public LeakCheckedTest {};

TEST_F(NoteTest, TheConstructorCopiesTheTextsIntoTheirSlots) {
    // The arguments are in slot order: upper, lower, before, after, prefix, suffix, below. They
    // sit in an array so that a slot's address can be compared with the argument's, which shows
    // that the text was copied.
    const wchar_t* texts[] = {L"U", L"L", L"B", L"A", L"P", L"S", L"W"};
    const KEPXPMI_NOTE note(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6]);
    EXPECT_EQ(slots_of(&note), (std::vector<std::wstring>{L"\"U\"", L"\"L\"", L"\"B\"", L"\"A\"",
                                                          L"\"P\"", L"\"S\"", L"\"W\""}));
    EXPECT_NE(note.GetUpperNote(), texts[0]);

    const KEPXPMI_NOTE empty;
    EXPECT_EQ(slots_of(&empty), none);
    // Null and left-out arguments leave a slot absent, while an empty string fills it with an
    // empty text.
    const KEPXPMI_NOTE partial(nullptr, L"", nullptr, L"after");
    EXPECT_EQ(slots_of(&partial),
              (std::vector<std::wstring>{L"<absent>", L"\"\"", L"<absent>", L"\"after\"",
                                         L"<absent>", L"<absent>", L"<absent>"}));
    const KEPXPMI_NOTE copy(partial);
    EXPECT_EQ(slots_of(&copy), slots_of(&partial));
    // The lower text is compared because it is present, though empty; the upper one is null in
    // both notes, so its address would show nothing.
    EXPECT_NE(copy.GetLowerNote(), partial.GetLowerNote());
}

TEST_F(NoteTest, SavesSevenTextsTheFirstJoiningTheUpperTextAndTheNoteText) {
    struct save_case {
        const char* name;
        KEPXPMI_NOTE* note;
        std::vector<std::wstring> texts;
    };
    // These notes have no note text, so the first text is the upper text with the separator behind
    // it, and for the default note the separator alone. Absent slots are written as empty texts,
    // which keeps the count at seven.
    const save_case cases[] = {
        {"default", new KEPXPMI_NOTE(), {sep, L"", L"", L"", L"", L"", L""}},
        {"every slot",
         new KEPXPMI_NOTE(L"U", L"L", L"B", L"A", L"P", L"S", L"W"),
         {L"U" + sep, L"L", L"B", L"A", L"P", L"S", L"W"}},
        {"outside ASCII",
         new KEPXPMI_NOTE(L"\u00D8 12", nullptr, nullptr, nullptr, nullptr, nullptr,
                          L"\u516C\u5DEE"),
         {L"\u00D8 12" + sep, L"", L"", L"", L"", L"", L"\u516C\u5DEE"}},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY_LIST saving;
        // The holder takes over the note made in the table, so deleting the saved list frees it as
        // well.
        saving.add(new NOTE_HOLDER(c.note, 5));
        EXPECT_EQ(record_data(save_to_text(saving), holder_chain), holder_data(c.texts));
        delete_all(saving);
    }
}

// The first text is split at its last note separator; without one it is all upper text.
TEST_F(NoteTest, RestoresTheFirstTextIntoTheUpperTextAndTheNoteText) {
    struct restore_case {
        const char* name;
        std::wstring first;
        std::wstring upper;
        // The note text, seen in the first text of the next save.
        std::wstring saved_again;
    };
    // Split at the last separator, this gives the upper text A, separator, B and the note text C.
    // Joining them again gives the same string, so the next save equals the first.
    const std::wstring two = L"A" + sep + L"B" + sep + L"C";
    // This has only part of the separator, so it is not split: it becomes the upper text whole,
    // and the next save puts a full separator behind it.
    const std::wstring partial = L"U\u25A0\u25BA!T";
    const restore_case cases[] = {
        {"upper and note text", L"U" + sep + L"T", L"\"U\"", L"U" + sep + L"T"},
        {"the separator alone", sep, L"\"\"", sep},
        {"no separator", L"U only", L"\"U only\"", L"U only" + sep},
        {"empty", L"", L"\"\"", sep},
        {"two separators", two, shown((L"A" + sep + L"B").c_str()), two},
        {"part of a separator", partial, shown(partial.c_str()), partial + sep},
    };
    for (const restore_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file =
            text_file_at(3500, "",
                         {holder_chain + std::string(" ") +
                          holder_data({c.first, L"L", L"", L"", L"", L"", L""})});
        ENTITY_LIST restored;
        const outcome result = restore_from_text(file, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ASSERT_TRUE(is_NOTE_HOLDER(restored[0]));
        const auto* holder = static_cast<const NOTE_HOLDER*>(restored[0]);
        // The note text is not read directly; it shows in the next save, compared below, where it
        // follows the separator.
        EXPECT_EQ(shown(holder->note()->GetUpperNote()), c.upper);
        EXPECT_EQ(shown(holder->note()->GetLowerNote()), L"\"L\"");
        // An empty text in the file comes back as a present, empty slot, not as an absent one.
        EXPECT_EQ(shown(holder->note()->GetBelowNote()), L"\"\"");
        EXPECT_EQ(holder->marker(), 5);
        EXPECT_EQ(record_data(save_to_text(restored), holder_chain),
                  holder_data({c.saved_again, L"L", L"", L"", L"", L"", L""}));
        delete_all(restored);
    }
}

// Older writers could not write other counts, but a reader must keep its place in any record:
// texts beyond the seventh are read and dropped, slots beyond a smaller count stay absent.
TEST_F(NoteTest, ACountOtherThanSevenIsReadWhole) {
    struct count_case {
        const char* name;
        int count;
        std::vector<std::wstring> texts;
        std::vector<std::wstring> slots;
    };
    // The first text U has no separator, so it is all upper text. With the count 2 the other five
    // slots stay absent; with 9 the texts X and Y are read past, and the marker behind them still
    // comes out as 5.
    const count_case cases[] = {
        {"none", 0, {}, none},
        {"two",
         2,
         {L"U", L"L"},
         {L"\"U\"", L"\"L\"", L"<absent>", L"<absent>", L"<absent>", L"<absent>", L"<absent>"}},
        {"nine",
         9,
         {L"U", L"L", L"B", L"A", L"P", L"S", L"W", L"X", L"Y"},
         {L"\"U\"", L"\"L\"", L"\"B\"", L"\"A\"", L"\"P\"", L"\"S\"", L"\"W\""}},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = text_file_at(
            3500, "", {holder_chain + std::string(" ") + holder_data(c.texts, c.count)});
        ENTITY_LIST restored;
        const outcome result = restore_from_text(file, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        const auto* holder = static_cast<const NOTE_HOLDER*>(restored[0]);
        // The slots show what was kept, and the marker shows that the reader stopped at the right
        // place.
        EXPECT_EQ(slots_of(holder->note()), c.slots);
        EXPECT_EQ(holder->marker(), 5);
        delete_all(restored);
    }
}

TEST_F(NoteTest, ACountThatLiesIsAnErrorThatLeavesNothing) {
    // Each count disagrees with the two texts that follow: one is negative, one is far more than
    // the record holds, and 3 is one too many, so the reader looks for a third text where the
    // record has ended.
    for (const char* count : {"-1", "1000000", "3"}) {
        SCOPED_TRACE(count);
        const std::string file =
            text_file_at(3500, "", {std::string(holder_chain) + " $-1 " + count + " @1 U @1 L"});
        ENTITY_LIST restored;
        EXPECT_FALSE(restore_from_text(file, restored).ok());
        // A failed restore must hand back no half-read holder, so the list stays empty.
        EXPECT_EQ(restored.count(), 0);
    }
}

class NoteFileTest : public FileFormTest {};

TEST_P(NoteFileTest, RoundTripsEverySlotAndTheNoteText) {
    // The upper text and the note text both go beyond ASCII. U+1F600 also lies beyond 16 bits, so
    // it takes two units where wchar_t has only 16.
    const std::wstring first = L"caf\u00E9 \u25C6" + sep + L"\U0001F600 note";
    // Some texts look like file syntax: \"@3 #\" resembles a length and the end of a record, and
    // another has a line break. They come back only if the reader goes by the stated length and
    // not by the characters.
    const std::string file =
        text_file_at(3500, "",
                     {holder_chain + std::string(" ") +
                      holder_data({first, L"", L"\u4E2D", L"a\nb", L"@3 #", L"S", L"\u25C6"})});
    // The note is restored from text first, which brings in a note text too, and is then saved and
    // restored again in the form under test.
    ENTITY_LIST from_text;
    ASSERT_TRUE(restore_from_text(file, from_text).ok());
    ENTITY_LIST restored;
    const outcome result = restore(save(from_text), restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    const auto* holder = static_cast<const NOTE_HOLDER*>(restored[0]);
    EXPECT_EQ(slots_of(holder->note()),
              (std::vector<std::wstring>{L"\"caf\u00E9 \u25C6\"", L"\"\"", L"\"\u4E2D\"",
                                         L"\"a\nb\"", L"\"@3 #\"", L"\"S\"", L"\"\u25C6\""}));
    EXPECT_EQ(holder->marker(), 5);
    // The slots do not show the note text, so the two saves are compared as text to cover it.
    EXPECT_EQ(save_to_text(restored), save_to_text(from_text));
    delete_all(restored);
    delete_all(from_text);
}

// Absent texts are written empty, so they come back empty and present.
TEST_P(NoteFileTest, AbsentTextsComeBackEmpty) {
    ENTITY_LIST saving, restored;
    // Only the lower text is given. The other six are absent here, and the file has no way to mark
    // that, so each comes back as an empty text.
    saving.add(new NOTE_HOLDER(new KEPXPMI_NOTE(nullptr, L"L"), 5));
    ASSERT_TRUE(restore(save(saving), restored).ok());
    const auto* holder = static_cast<const NOTE_HOLDER*>(restored[0]);
    EXPECT_EQ(slots_of(holder->note()),
              (std::vector<std::wstring>{L"\"\"", L"\"L\"", L"\"\"", L"\"\"", L"\"\"", L"\"\"",
                                         L"\"\""}));
    delete_all(restored);
    delete_all(saving);
}

INSTANTIATE_FILE_FORMS(NoteFileTest);

class LegacyNoteTextTest : public LeakCheckedTest {};

TEST_F(LegacyNoteTextTest, PutsTheSixTextsAndTheTextTogether) {
    struct compose_case {
        const char* name;
        const KEPXPMI_NOTE* note;
        const wchar_t* text;
        std::wstring composed;
    };
    // Upper C, lower D, prefix A and suffix B are set; before and after are absent. The below text
    // is set as well, to show that it is left out.
    const KEPXPMI_NOTE with_four(L"C", L"D", nullptr, nullptr, L"A", L"B", L"below");
    const KEPXPMI_NOTE every(L"U", L"L", L"B", L"A", L"P", L"S", L"W");
    const KEPXPMI_NOTE empty;
    // The order is prefix, suffix, before, upper, after, lower, with five field separators between
    // them, then the note separator and the text. An absent slot keeps its separator, so A, B, C
    // and D above leave gaps for before and after. Without a note the text stands alone, with no
    // separator.
    const compose_case cases[] = {
        {"prefix, suffix, upper, lower", &with_four, L"T",
         L"A" + diamond + L"B" + diamond + diamond + L"C" + diamond + diamond + L"D" + sep + L"T"},
        {"every slot, the below text left out", &every, L"T",
         L"P" + diamond + L"S" + diamond + L"B" + diamond + L"U" + diamond + L"A" + diamond + L"L" +
             sep + L"T"},
        {"an empty note without text", &empty, nullptr,
         diamond + diamond + diamond + diamond + diamond + sep},
        {"no note", nullptr, L"T", L"T"},
        {"neither", nullptr, nullptr, L""},
    };
    for (const compose_case& c : cases) {
        SCOPED_TRACE(c.name);
        wchar_t* composed = ComposeLegacyNoteText(c.note, c.text);
        // Even with neither note nor text the result is an empty string and not null, and the
        // caller must free it with vexo_delete_array.
        ASSERT_NE(composed, nullptr);
        EXPECT_EQ(std::wstring(composed), c.composed);
        vexo_delete_array(composed);
    }
}

// Slots in the order upper, lower, before, after, prefix, suffix, below.
TEST_F(LegacyNoteTextTest, TakesTheTextApartFromTheEnd) {
    struct parse_case {
        const char* name;
        const wchar_t* legacy;
        std::wstring text;
        // In the order upper, lower, before, after, prefix, suffix, below. The below slot stays
        // absent in each case, as this layout has no place for it.
        std::vector<std::wstring> slots;
    };
    const std::wstring ours =
        L"A" + diamond + L"B" + diamond + diamond + L"C" + diamond + diamond + L"D" + sep + L"T";
    // Without a note separator the pieces, taken from the end, fill before, upper, lower, after,
    // prefix and suffix. So 6 is the before text, 5 the upper, 4 the lower, 3 the after text, 2
    // the prefix and 1 the suffix.
    const std::wstring six =
        L"1" + diamond + L"2" + diamond + L"3" + diamond + L"4" + diamond + L"5" + diamond + L"6";
    // One field more than there are slots to fill. Reading from the end, 6 down to 1 are placed as
    // above and the leading 0 is dropped from the slots, though the returned text still has it.
    const std::wstring seven = L"0" + diamond + six;
    // A single piece in front of the note separator becomes the after text, and the lower text
    // stays absent.
    const std::wstring no_fields = L"X" + sep + L"T";
    // Six empty segments. Five of them give present, empty slots; the first, which would be the
    // prefix, gives none and leaves that slot absent.
    const std::wstring empties = diamond + diamond + diamond + diamond + diamond + sep + L"T";
    // With a note separator the pieces from the end fill lower, after, upper, before, suffix and
    // prefix. Here the last piece is empty, so lower is empty and A becomes the after text.
    const std::wstring trailing = L"A" + diamond + sep;
    // Q and P, read from the end, become the lower and after texts. M lies between the two note
    // separators and lands in neither the fields nor the text.
    const std::wstring two_notes = L"P" + diamond + L"Q" + sep + L"M" + sep + L"T";
    // Without a note separator C is the before text, B the upper and A the lower, and the whole
    // string is also returned as the text.
    const std::wstring fields_only = L"A" + diamond + L"B" + diamond + L"C";
    // The legacy pointers refer to the strings above, which must therefore stay alive and
    // unchanged while the table is in use.
    const parse_case cases[] = {
        {"as this library writes it",
         ours.c_str(),
         L"\"T\"",
         {L"\"C\"", L"\"D\"", L"\"\"", L"\"\"", L"\"A\"", L"\"B\"", L"<absent>"}},
        {"no separator at all",
         L"X",
         L"\"X\"",
         {L"\"X\"", L"<absent>", L"<absent>", L"<absent>", L"<absent>", L"<absent>", L"<absent>"}},
        {"empty",
         L"",
         L"\"\"",
         {L"<absent>", L"<absent>", L"<absent>", L"<absent>", L"<absent>", L"<absent>",
          L"<absent>"}},
        {"absent", nullptr, L"<absent>", none},
        {"a note separator but no field separator",
         no_fields.c_str(),
         L"\"T\"",
         {L"<absent>", L"<absent>", L"<absent>", L"\"X\"", L"<absent>", L"<absent>", L"<absent>"}},
        // The empty segment in front of the first separator gives no piece.
        {"empty segments",
         empties.c_str(),
         L"\"T\"",
         {L"\"\"", L"\"\"", L"\"\"", L"\"\"", L"<absent>", L"\"\"", L"<absent>"}},
        {"a field separator at the end",
         trailing.c_str(),
         L"\"\"",
         {L"<absent>", L"\"\"", L"<absent>", L"\"A\"", L"<absent>", L"<absent>", L"<absent>"}},
        // The text is behind the last note separator; the fields are in front of the first.
        {"two note separators",
         two_notes.c_str(),
         L"\"T\"",
         {L"<absent>", L"\"Q\"", L"<absent>", L"\"P\"", L"<absent>", L"<absent>", L"<absent>"}},
        {"field separators but no note separator",
         fields_only.c_str(),
         shown(fields_only.c_str()),
         {L"\"B\"", L"\"A\"", L"\"C\"", L"<absent>", L"<absent>", L"<absent>", L"<absent>"}},
        {"six fields without note separator",
         six.c_str(),
         shown(six.c_str()),
         {L"\"5\"", L"\"4\"", L"\"6\"", L"\"3\"", L"\"2\"", L"\"1\"", L"<absent>"}},
        // Six pieces at most: the rest of the text is dropped.
        {"seven fields",
         seven.c_str(),
         shown(seven.c_str()),
         {L"\"5\"", L"\"4\"", L"\"6\"", L"\"3\"", L"\"2\"", L"\"1\"", L"<absent>"}},
    };
    for (const parse_case& c : cases) {
        SCOPED_TRACE(c.name);
        wchar_t* text = nullptr;
        // The function returns a note in each case, also for a null input, and hands the text back
        // through its second argument. Both belong to the caller: the text is freed as an array
        // and the note with delete.
        KEPXPMI_NOTE* note = ParseLegacyNoteText(c.legacy, text);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(shown(text), c.text);
        EXPECT_EQ(slots_of(note), c.slots);
        vexo_delete_array(text);
        delete note;
    }
}

TEST_F(LegacyNoteTextTest, WhatThisLibraryWritesComesBackWhole) {
    const KEPXPMI_NOTE note(L"up", L"low", L"bef", L"aft", L"pre", L"suf", L"below");
    wchar_t* composed = ComposeLegacyNoteText(&note, L"the text");
    wchar_t* text = nullptr;
    KEPXPMI_NOTE* parsed = ParseLegacyNoteText(composed, text);
    EXPECT_EQ(shown(text), L"\"the text\"");
    // Six slots and the text survive the trip. The below text is never written into the string, so
    // it comes back absent although the note had one.
    EXPECT_EQ(slots_of(parsed),
              (std::vector<std::wstring>{L"\"up\"", L"\"low\"", L"\"bef\"", L"\"aft\"", L"\"pre\"",
                                         L"\"suf\"", L"<absent>"}));
    vexo_delete_array(composed);
    vexo_delete_array(text);
    delete parsed;
}

class ReleaseTestTest : public LeakCheckedTest {};

TEST_F(ReleaseTestTest, ASaveAt3300WithTheReleaseOfVexo33NTIsOne) {
    struct save_case {
        int version;
        const char* release;
        bool expected;
    };
    // Both conditions must hold: the save version is exactly 3300, and the release contains \"VEXO
    // 33.0 NT\" in that letter case. It may stand anywhere in the string, as the second case
    // shows.
    const save_case cases[] = {
        {3300, "VEXO 33.0 NT", true},     {3300, "built by VEXO 33.0 NT, patched", true},
        {3300, "VEXO 33.0 LINUX", false}, {3300, "vexo 33.0 nt", false},
        {3301, "VEXO 33.0 NT", false},    {3200, "VEXO 33.0 NT", false},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.release);
        // Both settings are made before the question is asked, and their objects end with each
        // round, before the next case makes its own.
        ScopedSaveVersion version(c.version);
        ScopedRelease release(c.release);
        EXPECT_EQ(SavingVexo33NTFile() != FALSE, c.expected);
        // The question about restoring is a separate one: it stays false even when the save
        // version and the release both match.
        EXPECT_FALSE(RestoringVexo33NTFile()) << "no restore is in progress";
    }
}

}  // namespace
