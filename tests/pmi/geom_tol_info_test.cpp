// The tolerance info: its texts, copies, its record at every version, the legacy one-string
// layout, and files of version 3300 written by VEXO 33.0 NT.

#include <string>
#include <vector>

#include "binary_file.hxx"
#include "datum_test_support.hxx"
#include "presentation_test_support.hxx"
#include "record_text.hxx"
#include "tolerance_test_support.hxx"

// Tests how a KEPXPMI_GEOM_TOL_INFO copies, saves and restores its text, its structured note and
// its display properties. TOL_INFO_HOLDER wraps one info in an entity of its own, so that it can
// go through a file without a tolerance attribute; its save and restore choose the record layout
// by file version. The text tests compare saved records with strings built by tokens and
// holder_record, or restore such strings from hand-made files; the parameterized tests do the same
// in both file forms. The layout also depends on the release name, so the scoped version and
// release objects must be alive while a save runs. The holder owns its info, so a pointer taken
// from a restored holder ends with delete_all.
VEXO_DECLARE_ENTITY_GLOBALS(TOL_INFO_HOLDER, )

// An entity whose record is a tolerance info, written as the tolerance attribute writes it
// (before 1800 only the text, as a narrow string), followed by a marker, so that a test sees
// whether the reader kept its place. It refers to the info's display properties.
class TOL_INFO_HOLDER : public ENTITY {
    VEXO_DECLARE_ENTITY(TOL_INFO_HOLDER, ENTITY)

    // Takes ownership of the info.
    explicit TOL_INFO_HOLDER(KEPXPMI_GEOM_TOL_INFO* info = nullptr, int marker = 0)
        : info_(info), marker_(marker) {
        // Registers this holder with the display properties at once, because an info passed in
        // already points to real entities. After a restore this has to wait for fix_fields.
        refer();
    }
    KEPXPMI_GEOM_TOL_INFO* info() const { return info_; }
    int marker() const { return marker_; }

  protected:
    // Protected, so holders are removed through entity functions such as delete_all rather than by
    // a delete expression. Because the info is deleted here, two holders must not share one.
    ~TOL_INFO_HOLDER() override { delete info_; }

  private:
    // Called wherever info_ has usable entity pointers: from the constructor and at the end of
    // fix_fields. It does nothing for a holder without an info.
    void refer() {
        if (info_ != nullptr)
            info_->ReferDisplayProperties(this);
    }
    KEPXPMI_GEOM_TOL_INFO* info_;
    int marker_;
};

// The quoted name is what files carry for this class, and holder_chain repeats it. Changing one
// without the other would leave the hand-written records and the record lookups naming an unknown
// class.
VEXO_DEFINE_ENTITY(TOL_INFO_HOLDER, ENTITY, "test_tol_info_holder", ENTITY_subclasses)

void TOL_INFO_HOLDER::save_fields(ENTITY_LIST& list) const {
    // The same limit of 1800 stands in restore_fields; the two must change together, or the marker
    // is read from the wrong place.
    if (get_save_version_number() >= 1800) {
        SaveGeomTolInfo(info_, list);
    } else {
        // Only the text goes into the old record: no presence flag, no stamp and no display
        // properties. ConvertToString allocates the narrow copy, which is therefore freed once
        // written.
        char* narrow = nullptr;
        ConvertToString(info_ != nullptr ? info_->GetNote() : nullptr, narrow);
        write_string(narrow);
        vexo_delete_array(narrow);
    }
    write_int(marker_);
}
void TOL_INFO_HOLDER::restore_fields() {
    if (get_restore_version_number() >= 1800) {
        info_ = RestoreGeomTolInfo();
    } else {
        // The old record has no presence flag to say that there is no info, so one is made in
        // every case and reads the narrow string itself. A holder saved without an info before
        // 1800 thus comes back with one.
        info_ = new KEPXPMI_GEOM_TOL_INFO();
        info_->Restore();
    }
    marker_ = read_int();
}
void TOL_INFO_HOLDER::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void TOL_INFO_HOLDER::copy_fields(ENTITY_LIST&, const TOL_INFO_HOLDER* from, pointer_map*, logical,
                                  SCAN_TYPE) {
    // The copy constructor clones the display properties as well, so the copied holder depends on
    // nothing that its source owns.
    info_ = from->info_ != nullptr ? new KEPXPMI_GEOM_TOL_INFO(*from->info_) : nullptr;
    marker_ = from->marker_;
}
void TOL_INFO_HOLDER::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    // A restored info holds its entity pointers as places in array until FixPointers has replaced
    // them. Only then can refer() reach the display properties, so the order of these two steps
    // matters.
    if (info_ != nullptr)
        info_->FixPointers(array, reason);
    refer();
}
void TOL_INFO_HOLDER::fixup_fields(TOL_INFO_HOLDER* rollback) const {
    // The roll-back object needs an info of its own, since each holder's destructor deletes the
    // one it has. The display properties are shared, not cloned, because a roll-back has to return
    // to the same entity and must not create another.
    rollback->info_ =
        info_ != nullptr ? new KEPXPMI_GEOM_TOL_INFO(*info_, same_display_properties) : nullptr;
}

namespace {

// Used both to write the hand-made records and to find the holder's record in a saved file.
const char* const holder_chain = "test_tol_info_holder:1";
const std::wstring sep = kepxpmi_note_separator;
const std::wstring diamond(1, kepxpmi_field_separator);

// Puts a space in front of each text, so the result can directly follow a count or a pointer: " 7"
// + tokens(...) needs no separator of its own.
std::string tokens(const std::vector<std::wstring>& texts) {
    std::string out;
    for (const std::wstring& text : texts)
        out += " " + wide_token(text);
    return out;
}

// The holder keeps ownership of the info returned, so it must not be used after the holder is
// deleted.
const KEPXPMI_GEOM_TOL_INFO* info_of(const ENTITY* holder) {
    EXPECT_TRUE(is_TOL_INFO_HOLDER(holder));
    return static_cast<const TOL_INFO_HOLDER*>(holder)->info();
}

// An absent text is shown as <absent> and an empty one as a pair of quotes. The tests rely on this
// difference, because some layouts turn absent texts into empty ones and others do not.
const std::vector<std::wstring> absent_slots(7, L"<absent>");

// Every slot set, the below text included.
KEPXPMI_NOTE full_note() {
    // Seven different letters, so that two exchanged slots show up in a comparison. The arguments
    // stand in the order in which slots_of lists them and the structured record stores them.
    return KEPXPMI_NOTE(L"U", L"L", L"B", L"A", L"P", L"S", L"W");
}

// The record of a holder (the info's presence flag first) with marker 5.
std::string holder_record(const std::string& info_data) {
    // The $-1 in front comes from the base class, not from the info. For the data "0" the result
    // is "test_tol_info_holder:1 $-1 0 5": no info, then the marker.
    return std::string(holder_chain) + " $-1 " + info_data + " 5";
}

class GeomTolInfoTest : public LeakCheckedTest {};

TEST_F(GeomTolInfoTest, ConstructorsCopyTheTextAndTheNote) {
    KEPXPMI_DISPLAY_PROPERTIES* where =
        display_properties(KEPposition(1, 2, 3), KEPvector(0, 0, 1), KEPvector(1, 0, 0), {});
    KEPXPMI_NOTE note = full_note();
    KEPXPMI_NOTE* given = &note;
    // Display properties are kept by pointer while the note is copied, so the info returns the
    // address of where but not that of note.
    const KEPXPMI_GEOM_TOL_INFO from_references(where, given);
    EXPECT_EQ(from_references.GetDisplayProperties(), where);
    EXPECT_EQ(from_references.GetNote(), nullptr);
    EXPECT_NE(from_references.GetPMINote(), &note);
    EXPECT_EQ(slots_of(from_references.GetPMINote()), slots_of(&note));

    const wchar_t text[] = L"0.1 A B";
    const KEPXPMI_GEOM_TOL_INFO from_text(text, where, &note);
    EXPECT_NE(from_text.GetNote(), text);
    EXPECT_EQ(shown(from_text.GetNote()), shown(text));
    EXPECT_EQ(from_text.GetDisplayProperties(), where);
    EXPECT_EQ(slots_of(from_text.GetPMINote()), slots_of(&note));

    // Typed null pointers select the constructor that takes display properties and a note. Two
    // bare nullptr arguments would also fit the constructor that begins with a text.
    KEPXPMI_DISPLAY_PROPERTIES* none = nullptr;
    KEPXPMI_NOTE* no_note = nullptr;
    for (const KEPXPMI_GEOM_TOL_INFO* made :
         {static_cast<const KEPXPMI_GEOM_TOL_INFO*>(new KEPXPMI_GEOM_TOL_INFO()),
          static_cast<const KEPXPMI_GEOM_TOL_INFO*>(new KEPXPMI_GEOM_TOL_INFO(none, no_note))}) {
        EXPECT_EQ(made->GetDisplayProperties(), nullptr);
        EXPECT_EQ(made->GetNote(), nullptr);
        EXPECT_EQ(slots_of(made->GetPMINote()), absent_slots) << "an empty note, not none";
        delete made;
    }
    api_del_entity(where);
}

TEST_F(GeomTolInfoTest, SettersStoreCopies) {
    KEPXPMI_GEOM_TOL_INFO info(L"old");
    const wchar_t text[] = L"new";
    info.SetNote(text);
    EXPECT_NE(info.GetNote(), text);
    EXPECT_EQ(shown(info.GetNote()), L"\"new\"");
    // Clearing differs between the two setters: a null text leaves no text at all, while a null
    // note further down leaves a note whose seven slots are absent.
    info.SetNote(nullptr);
    EXPECT_EQ(info.GetNote(), nullptr);

    const KEPXPMI_NOTE note = full_note();
    info.SetPMINote(&note);
    EXPECT_NE(info.GetPMINote(), &note);
    EXPECT_EQ(slots_of(info.GetPMINote()), slots_of(&note));
    info.SetPMINote(nullptr);
    EXPECT_EQ(slots_of(info.GetPMINote()), absent_slots);
}

// The copy constructor clones the display properties; the copy for roll-back names the same.
TEST_F(GeomTolInfoTest, CopiesCloneOrShareTheDisplayProperties) {
    KEPXPMI_DISPLAY_PROPERTIES* where =
        display_properties(KEPposition(4, 5, 6), KEPvector(0, 0, 1), KEPvector(1, 0, 0), {});
    const KEPXPMI_NOTE note = full_note();
    const KEPXPMI_GEOM_TOL_INFO original(L"T", where, &note);

    const KEPXPMI_GEOM_TOL_INFO copy(original);
    ASSERT_NE(copy.GetDisplayProperties(), nullptr);
    EXPECT_NE(copy.GetDisplayProperties(), where);
    EXPECT_EQ(copy.GetDisplayProperties()->get_disp_pt(), KEPposition(4, 5, 6));
    const KEPXPMI_GEOM_TOL_INFO shared(original, same_display_properties);
    EXPECT_EQ(shared.GetDisplayProperties(), where);

    for (const KEPXPMI_GEOM_TOL_INFO* made : {&copy, &shared}) {
        EXPECT_NE(made->GetNote(), original.GetNote());
        EXPECT_EQ(shown(made->GetNote()), L"\"T\"");
        EXPECT_NE(made->GetPMINote(), original.GetPMINote());
        EXPECT_EQ(slots_of(made->GetPMINote()), slots_of(&note));
    }
    // An info does not delete its display properties, and no holder refers to these, so the test
    // deletes both entities itself. The info named shared points to where, which is therefore
    // deleted once only.
    api_del_entity(copy.GetDisplayProperties());
    api_del_entity(where);
}

// From 3201 the record is the base part and the structured note, which carries the text behind
// the upper text; up to 3200 one string in the legacy layout. At 3300 a writer whose release is
// "VEXO 33.0 NT" puts the text once more in front of the note, as that release's readers expect.
TEST_F(GeomTolInfoTest, SavesTheLayoutOfTheVersion) {
    struct save_case {
        int version;
        const char* release;
        std::string data;
    };
    // The leading 7 is the number of texts that follow. The first joins the upper text C, the
    // separator and the info's text T; the two absent slots and the below text are written as
    // empty strings.
    const std::string note_record =
        " 7" + tokens({L"C" + sep + L"T", L"D", L"", L"", L"A", L"B", L""});
    // One string with six fields between five field separators: A and B from the fifth and sixth
    // slots, an empty field, C from the first slot, another empty field, then D from the second.
    // The info's text T follows the note separator. The seventh slot has no place in this layout.
    const std::string legacy = tokens(
        {L"A" + diamond + L"B" + diamond + diamond + L"C" + diamond + diamond + L"D" + sep + L"T"});
    // The 3500 after the presence flag is the stamp of a newly made info, not the version being
    // saved, so it stays the same in the rows for 3200 and 1800. The $-1 behind it stands for the
    // absent display properties.
    const save_case cases[] = {
        {3500, "", "1 3500 $-1" + note_record},
        {3301, "VEXO 33.0 NT", "1 3500 $-1" + note_record},
        {3300, "", "1 3500 $-1" + note_record},
        {3300, "VEXO 33.0 NT", "1 3500 $-1" + tokens({L"T"}) + note_record},
        {3201, "", "1 3500 $-1" + note_record},
        {3200, "", "1 3500 $-1" + legacy},
        {1800, "", "1 3500 $-1" + legacy},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.release);
        const KEPXPMI_NOTE note(L"C", L"D", nullptr, nullptr, L"A", L"B");
        ENTITY_LIST saving;
        saving.add(new TOL_INFO_HOLDER(new KEPXPMI_GEOM_TOL_INFO(L"T", nullptr, &note), 5));
        // Must be in place before the save, because the writer looks at the release name when it
        // chooses the layout for 3300.
        ScopedRelease release(c.release);
        EXPECT_EQ(record_data(save_to_text_at(saving, c.version), holder_chain),
                  "$-1 " + c.data + " 5");
        delete_all(saving);
    }
    // Without an info the record is the flag 0 alone, directly followed by the marker.
    ENTITY_LIST saving;
    saving.add(new TOL_INFO_HOLDER(nullptr, 5));
    EXPECT_EQ(record_data(save_to_text(saving), holder_chain), "$-1 0 5");
    delete_all(saving);
}

// An info made from no attribute has no structured note, which readers from 3201 on always read:
// it writes an empty one, read back as an empty note. Up to 3200 it writes its text alone.
TEST_F(GeomTolInfoTest, AnInfoWithoutStructuredNoteWritesAnEmptyOne) {
    struct save_case {
        int version;
        std::string data;
        std::vector<std::wstring> slots;
    };
    const std::vector<std::wstring> empty_slots = {L"\"\"", L"\"\"", L"\"\"", L"\"\"",
                                                   L"\"\"", L"\"\"", L"\"\""};
    // With neither text nor note, the first of the seven strings is the bare separator and the
    // other six are empty, so all slots are read back as present but empty. The legacy layout
    // writes one empty string without separators, from which the reader makes a note with absent
    // slots.
    const save_case cases[] = {
        {3500, "1 3500 $-1 7" + tokens({sep, L"", L"", L"", L"", L"", L""}), empty_slots},
        {3201, "1 3500 $-1 7" + tokens({sep, L"", L"", L"", L"", L"", L""}), empty_slots},
        {3200, "1 3500 $-1 @0 ", absent_slots},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.version);
        // The cast selects the constructor that takes an attribute. Unlike the default
        // constructor, it leaves the structured note null, which is the state this test needs.
        auto* info = new KEPXPMI_GEOM_TOL_INFO(static_cast<ATTRIB_KEPXPMI_GEOM_TOL*>(nullptr));
        ASSERT_EQ(info->GetPMINote(), nullptr);
        ENTITY_LIST saving, restored;
        saving.add(new TOL_INFO_HOLDER(info, 5));
        const std::string file = save_to_text_at(saving, c.version);
        EXPECT_EQ(record_data(file, holder_chain), "$-1 " + c.data + " 5");
        ASSERT_TRUE(restore_from_text(file, restored).ok());
        EXPECT_EQ(slots_of(info_of(restored[0])->GetPMINote()), c.slots);
        EXPECT_EQ(static_cast<const TOL_INFO_HOLDER*>(restored[0])->marker(), 5);
        delete_all(restored);
        delete_all(saving);
    }
}

// Hand-written records of the older layouts, read as their writers meant them.
TEST_F(GeomTolInfoTest, ReadsTheRecordsOfOlderWriters) {
    struct golden_case {
        const char* name;
        int version;
        const char* release;
        std::string data;
        std::wstring text;
        std::vector<std::wstring> slots;
    };
    const std::vector<std::wstring> c_d_a_b = {L"\"C\"", L"\"D\"", L"\"\"",    L"\"\"",
                                               L"\"A\"", L"\"B\"", L"<absent>"};
    // A legacy string without any separator counts twice: X becomes the info's text and also the
    // upper text, and the other slots stay absent.
    const std::vector<std::wstring> only_x = {L"\"X\"",    L"<absent>", L"<absent>", L"<absent>",
                                              L"<absent>", L"<absent>", L"<absent>"};
    // Seven strings are stored in these records, so the unused slots come back empty and not
    // absent, unlike in the legacy rows.
    const std::vector<std::wstring> upper_u = {L"\"U\"", L"\"L\"", L"\"\"", L"\"\"",
                                               L"\"\"",  L"\"\"",  L"\"\""};
    const std::string legacy = tokens(
        {L"A" + diamond + L"B" + diamond + diamond + L"C" + diamond + diamond + L"D" + sep + L"T"});
    // At 3300 the release name in the file decides whether a text is expected in front of the
    // note. That text is a fallback: with X in front and nothing behind the separator the result
    // is X, but with T behind the separator it is T. At 3301 the same release name has no effect,
    // and the count 7 is read directly after the pointer.
    const golden_case cases[] = {
        {"3200, every separator", 3200, "", "1 3500 $-1" + legacy, L"\"T\"", c_d_a_b},
        {"3200, no separator", 3200, "", "1 3500 $-1 @1 X", L"\"X\"", only_x},
        {"1800, every separator", 1800, "", "1 1800 $-1" + legacy, L"\"T\"", c_d_a_b},
        {"1700, a narrow text", 1700, "", "@1 X", L"\"X\"", only_x},
        {"3300 of VEXO 33.0 NT, text in front", 3300, "VEXO 33.0 NT",
         "1 3300 $-1 @1 X 7" + tokens({L"U" + sep, L"L", L"", L"", L"", L"", L""}), L"\"X\"",
         upper_u},
        {"3300 of VEXO 33.0 NT, text in the note too", 3300, "VEXO 33.0 NT",
         "1 3300 $-1 @1 X 7" + tokens({L"U" + sep + L"T", L"L", L"", L"", L"", L"", L""}), L"\"T\"",
         upper_u},
        {"3300 of another writer", 3300, "VEXO 33.0 LINUX",
         "1 3300 $-1 7" + tokens({L"U" + sep + L"T", L"L", L"", L"", L"", L"", L""}), L"\"T\"",
         upper_u},
        {"3300 of another writer, no text", 3300, "VEXO 33.0 LINUX",
         "1 3300 $-1 7" + tokens({L"U" + sep, L"L", L"", L"", L"", L"", L""}), L"<absent>",
         upper_u},
        {"3301 named VEXO 33.0 NT", 3301, "VEXO 33.0 NT",
         "1 3301 $-1 7" + tokens({L"U" + sep + L"T", L"L", L"", L"", L"", L"", L""}), L"\"T\"",
         upper_u},
    };
    for (const golden_case& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY_LIST restored;
        const outcome result = restore_from_text(
            text_file_at(c.version, c.release, {holder_record(c.data)}), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        const KEPXPMI_GEOM_TOL_INFO* info = info_of(restored[0]);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(shown(info->GetNote()), c.text);
        EXPECT_EQ(slots_of(info->GetPMINote()), c.slots);
        EXPECT_EQ(static_cast<const TOL_INFO_HOLDER*>(restored[0])->marker(), 5);
        delete_all(restored);
    }
}

// Before 1800 the text is in the multibyte encoding of the locale.
TEST_F(GeomTolInfoTest, ANarrowTextOfVersion1700IsReadInTheLocale) {
    // Has to be active before the conversion and stay so through the restore, since both
    // directions use the multibyte encoding of the locale.
    ScopedLocale locale("C.UTF-8");
    if (!locale.active())
        GTEST_SKIP() << "no C.UTF-8 locale";
    char* narrow = nullptr;
    ConvertToString((L"A" + diamond + L"B" + diamond + diamond + L"\u00D8" + diamond + diamond +
                     L"D" + sep + L"T")
                        .c_str(),
                    narrow);
    ASSERT_NE(narrow, nullptr);
    const std::string token = "@" + std::to_string(std::string(narrow).size()) + " " + narrow;
    vexo_delete_array(narrow);
    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_text(text_file_at(1700, "", {holder_record(token)}), restored).ok());
    const KEPXPMI_GEOM_TOL_INFO* info = info_of(restored[0]);
    EXPECT_EQ(shown(info->GetNote()), L"\"T\"");
    EXPECT_EQ(slots_of(info->GetPMINote()),
              (std::vector<std::wstring>{L"\"\u00D8\"", L"\"D\"", L"\"\"", L"\"\"", L"\"A\"",
                                         L"\"B\"", L"<absent>"}));
    delete_all(restored);
}

TEST_F(GeomTolInfoTest, APresenceFlagOtherThanOneReadsNothingMore) {
    // Only 1 announces an info. For the flag 2 the record goes on with the marker 5; a reader that
    // took any value but zero as present would consume that 5 as the stamp.
    for (const char* flag : {"0", "2", "-1"}) {
        SCOPED_TRACE(flag);
        ENTITY_LIST restored;
        ASSERT_TRUE(
            restore_from_text(text_file_at(3500, "", {holder_record(flag)}), restored).ok());
        EXPECT_EQ(info_of(restored[0]), nullptr);
        EXPECT_EQ(static_cast<const TOL_INFO_HOLDER*>(restored[0])->marker(), 5);
        delete_all(restored);
    }
}

// A restored record keeps its stamp, also through the copy that a roll-back holds.
TEST_F(GeomTolInfoTest, ARestoredStampIsWrittenAgainUnchanged) {
    // The stamp 1234 differs from the file's version 3500, so finding it in the output shows that
    // it was carried by the info and not made anew.
    const std::string data =
        "1 1234 $-1 7" + tokens({L"U" + sep + L"T", L"", L"", L"", L"", L"", L""});
    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_text(text_file_at(3500, "", {holder_record(data)}), restored).ok());
    const KEPXPMI_GEOM_TOL_INFO* info = info_of(restored[0]);
    ENTITY_LIST again;
    // Copied in the same way as fixup_fields does it, so the second list stands for what a
    // roll-back would write.
    again.add(new TOL_INFO_HOLDER(new KEPXPMI_GEOM_TOL_INFO(*info, same_display_properties), 5));
    for (const ENTITY_LIST* list : {&restored, &again})
        EXPECT_EQ(record_data(save_to_text(*list), holder_chain), "$-1 " + data + " 5");
    delete_all(again);
    delete_all(restored);
}

class GeomTolInfoFileTest : public FileFormTest {};

// Writer and reader agree at every version: up to 3200 the below text is not carried; the texts
// come back present even where they were absent, since absent texts are written empty.
TEST_P(GeomTolInfoFileTest, RoundTripsAtEveryLayoutBoundary) {
    struct version_case {
        int version;
        const char* release;
        bool below_carried;
    };
    // The rows lie on both sides of each change of layout: 3200 and 3201 for the structured note,
    // 3300 and 3301 for the text that one release puts in front of it.
    const version_case cases[] = {
        {1800, "", false},
        {3200, "", false},
        {3201, "", true},
        {3300, "", true},
        {3300, "VEXO 33.0 NT", true},
        {3301, "VEXO 33.0 NT", true},
        {3500, "", true},
    };
    for (const version_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.release);
        KEPXPMI_DISPLAY_PROPERTIES* where =
            display_properties(KEPposition(7, 8, 9), KEPvector(0, 0, 1), KEPvector(1, 0, 0), {});
        // The second slot is absent on purpose and is expected back as an empty string. The
        // letters outside ASCII, here and in the info's text, check that wide characters survive
        // both forms.
        const KEPXPMI_NOTE note(L"\u00D8 0.1", nullptr, L"B", L"A", L"P", L"S", L"W");
        ENTITY_LIST saving, restored;
        saving.add(new TOL_INFO_HOLDER(new KEPXPMI_GEOM_TOL_INFO(L"caf\u00E9", where, &note), 5));
        // Both scopes last to the end of the loop body, because the restored list is saved again
        // below and must meet the same version and release.
        ScopedRelease release(c.release);
        ScopedSaveVersion version(c.version);
        const std::string bytes = save(saving);
        const outcome result = restore(bytes, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        const KEPXPMI_GEOM_TOL_INFO* info = info_of(restored[0]);
        EXPECT_EQ(shown(info->GetNote()), L"\"caf\u00E9\"");
        EXPECT_EQ(
            slots_of(info->GetPMINote()),
            (std::vector<std::wstring>{L"\"\u00D8 0.1\"", L"\"\"", L"\"B\"", L"\"A\"", L"\"P\"",
                                       L"\"S\"", c.below_carried ? L"\"W\"" : L"<absent>"}));
        ASSERT_TRUE(is_KEPXPMI_DISPLAY_PROPERTIES(info->GetDisplayProperties()));
        EXPECT_EQ(info->GetDisplayProperties()->get_disp_pt(), KEPposition(7, 8, 9));
        // Equal bytes are possible although the absent slot came back empty, since both are
        // written alike, and the restored info also keeps its stamp.
        EXPECT_EQ(save(restored), bytes);
        delete_all(restored);
        delete_all(saving);
    }
}

// The note text that a restore leaves in the structured note does not outlive a new text.
TEST_P(GeomTolInfoFileTest, ATextSetAfterARestoreIsTheOneSavedNext) {
    for (const char* release : {"", "VEXO 33.0 NT"}) {
        SCOPED_TRACE(release);
        ScopedRelease named(release);
        ScopedSaveVersion version(3300);
        ENTITY_LIST saving, first, second;
        saving.add(new TOL_INFO_HOLDER(new KEPXPMI_GEOM_TOL_INFO(L"first"), 5));
        ASSERT_TRUE(restore(save(saving), first).ok());
        // After the restore "first" has been read from behind the separator in the note's first
        // string. SetNote changes the info's text alone, so the next save must join "second" to
        // the upper text and not write the old one again.
        static_cast<TOL_INFO_HOLDER*>(first[0])->info()->SetNote(L"second");
        ASSERT_TRUE(restore(save(first), second).ok());
        EXPECT_EQ(shown(info_of(second[0])->GetNote()), L"\"second\"");
        for (ENTITY_LIST* list : {&second, &first, &saving})
            delete_all(*list);
    }
}

// Damaged records in either form.
TEST_P(GeomTolInfoFileTest, DamagedRecordsAreErrorsOrReadAsAbsent) {
    struct damaged_case {
        const char* name;
        std::string data;
        bool restores;
    };
    // In the first two rows the reader wants 9 or 7 strings, finds two and then meets the marker,
    // so the restore fails. In the last row $0 names record 0, the holder, which is no display
    // properties entity: the pointer is dropped with a warning and the rest is still read.
    const damaged_case cases[] = {
        {"a note count that lies", "1 3500 $-1 9" + tokens({L"U", L"L"}), false},
        {"a truncated note", "1 3500 $-1 7" + tokens({L"U", L"L"}), false},
        {"display properties naming the holder itself",
         "1 3500 $0 7" + tokens({L"U" + sep, L"", L"", L"", L"", L"", L""}), true},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = text_file_at(3500, "", {holder_record(c.data)});
        ENTITY_LIST restored;
        // The damage is written once as text and converted for the binary form, so both readers
        // meet the same faulty record.
        const outcome result = restore(text_mode() ? text : bin::from_text(text), restored);
        EXPECT_EQ(result.ok(), c.restores) << result.error_message();
        if (c.restores) {
            EXPECT_TRUE(warned(result, wrong_class_warning));
            EXPECT_EQ(info_of(restored[0])->GetDisplayProperties(), nullptr);
        } else {
            // A failed restore must hand out no entities, not even the holder whose record was
            // partly read.
            EXPECT_EQ(restored.count(), 0);
        }
        delete_all(restored);
    }
}

// Older writers stored the note's text count as it was set: a negative one holds no texts, and
// the holder's marker after it is read as such.
TEST_P(GeomTolInfoFileTest, ANegativeNoteCountHoldsNoTexts) {
    // Builds a whole file around one count, which is the last value before the marker: "-1" gives
    // "1 3500 $-1 -1 5". If the reader took any string after the count, it would run into the
    // marker.
    const auto holder_with = [](const std::string& count) {
        return text_file_at(3500, "", {holder_record("1 3500 $-1 " + count)});
    };
    expect_negative_counts_read_as_none(
        holder_with,
        [](const ENTITY_LIST& top) {
            ASSERT_EQ(top.count(), 1);
            const KEPXPMI_GEOM_TOL_INFO* info = info_of(top[0]);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(slots_of(info->GetPMINote()), absent_slots);
            // The info's text is stored behind the separator in the note's first string, so
            // without strings there is no text either.
            EXPECT_EQ(info->GetNote(), nullptr);
            EXPECT_EQ(static_cast<const TOL_INFO_HOLDER*>(top[0])->marker(), 5);
        },
        text_mode());
}

// The TEST_P bodies above run only through this instantiation, which supplies the file form that
// text_mode() reports.
INSTANTIATE_FILE_FORMS(GeomTolInfoFileTest);

}  // namespace
