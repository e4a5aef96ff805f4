// The geometric tolerance attribute's record at every version: the tokens written, records of
// older writers read as they meant them, the records chosen where older layouts cannot say what
// the attribute holds, round trips in both file forms, files of VEXO 33.0 NT, damaged files.

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "binary_file.hxx"
#include "datum_test_support.hxx"
#include "record_text.hxx"
#include "tolerance_test_support.hxx"

namespace {

const char* const chain = "geom_tol:3 kepxpmi:2 attrib:1";
const std::wstring sep = kepxpmi_note_separator;
const std::wstring diamond(1, kepxpmi_field_separator);

// A face carrying one tolerance, with its frames.
struct tolerance_model {
    FACE* face = nullptr;
    ATTRIB_KEPXPMI_GEOM_TOL* tol = nullptr;
    KEPXPMI_DRF* frames[2] = {};

    ENTITY_LIST tops() const {
        ENTITY_LIST list;
        list.add(face);
        return list;
    }
    void lose() const { lose_all({face, frames[0], frames[1]}); }
};

KEPXPMI_ZONE_MODIFIER** one_modifier(int type, int present, double magnitude) {
    return modifiers({{type, present, magnitude}});
}

// The rows given (null for an empty position) on a new face, as a position tolerance with the
// info text T.
tolerance_model with_rows(std::vector<KEPXPMI_GEOM_TOL_ROW*> rows) {
    tolerance_model m;
    m.face = new FACE();
    KEPXPMI_GEOM_TOL_ROW** array =
        rows.empty() ? nullptr : vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        array[i] = rows[i];
    m.tol = new ATTRIB_KEPXPMI_GEOM_TOL(m.face, KEPXPMI_TOL_POSITION, static_cast<int>(rows.size()),
                                        array, 0, nullptr, new KEPXPMI_GEOM_TOL_INFO(L"T"));
    return m;
}

// The tolerance of most tests: a composite surface profile, all around, whose first row has a
// profile shift, a plain modifier and a projected zone, and whose second row a modifier of
// type 3; each row names a frame; the info's text is A◆B with a structured note.
tolerance_model sample() {
    tolerance_model m;
    m.face = new FACE();
    m.frames[0] = new KEPXPMI_DRF(ENTITY_LIST(), "first");
    m.frames[1] = new KEPXPMI_DRF(ENTITY_LIST(), "second");
    const zone_modifier_type types[] = {static_cast<zone_modifier_type>(8),
                                        static_cast<zone_modifier_type>(2)};
    const KEPXPMI_NOTE note(L"up", L"low", L"bef", L"aft", L"pre", L"suf", L"below");
    m.tol = new ATTRIB_KEPXPMI_GEOM_TOL(
        m.face, KEPXPMI_TOL_SURFACE_PROFILE, KEPXPMI_MOD_DIA_DIAMETER, 0.2, 0.01, 10, 20, 2, types,
        0.5, 0.1, 1, m.frames[0], 1, KEPXPMI_MOD_DIA_SPHERICAL_DIAMETER, 0.05, 1, 2,
        static_cast<zone_modifier_type>(3), m.frames[1], nullptr,
        new KEPXPMI_GEOM_TOL_INFO((L"A" + diamond + L"B").c_str(), nullptr, &note));
    return m;
}

std::string text_of_real(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string describe_row(const KEPXPMI_GEOM_TOL_ROW* row) {
    if (row == nullptr)
        return "no row";
    std::string out = "dia " + std::to_string(row->GetModDiaType()) + ", " +
                      text_of_real(row->GetToleranceMagnitude()) + " refined " +
                      text_of_real(row->GetRefinementTol()) + ", rates " +
                      text_of_real(row->GetRateUnit1()) + " " + text_of_real(row->GetRateUnit2()) +
                      ", zones";
    for (const zone_values& m : modifiers_of(*row)) {
        out += " " + std::to_string(m.type);
        if (m.present)
            out += "(" + text_of_real(m.magnitude) + ")";
    }
    out += row->GetDRF() != nullptr ? ", frame " + std::string(row->GetDRF()->get_note()) : "";
    return out;
}

// What a test compares: type, all around, rows, notes.
std::string describe(const ATTRIB_KEPXPMI_GEOM_TOL* tol) {
    std::string out = "type " + std::to_string(tol->get_tolerance_type()) + ", all around " +
                      std::to_string(tol->get_all_around()) + ", " +
                      std::to_string(tol->get_geom_tol_row_count()) + " rows";
    for (int i = 0; i < tol->get_geom_tol_row_count(); ++i) {
        KEPXPMI_GEOM_TOL_ROW* row = nullptr;
        tol->get_geom_tol_row_at(i, row);
        out += "; " + describe_row(row);
    }
    out += "; note " + std::string(tol->get_note() != nullptr ? tol->get_note() : "<absent>");
    return out;
}

ATTRIB_KEPXPMI_GEOM_TOL* tolerance_of(const ENTITY* face) {
    return static_cast<ATTRIB_KEPXPMI_GEOM_TOL*>(
        find_attrib(face, ATTRIB_KEPXPMI_TYPE, ATTRIB_KEPXPMI_GEOM_TOL_TYPE));
}

// A file of the version holding the face (record 0), the tolerance record given (record 1) and
// the records after it (frames, from record 2).
std::string tolerance_file(int version, const std::string& data,
                           const std::vector<std::string>& more = {},
                           const std::string& release = "") {
    std::vector<std::string> records = {"face:1 $1 $-1 0",
                                        std::string(chain) + " $-1 $-1 $-1 $0 " + data};
    records.insert(records.end(), more.begin(), more.end());
    return text_file_at(version, release, records);
}

// The record of a frame without references and with the note given.
std::string frame_record(int version, const std::string& note) {
    const std::string text = "@" + std::to_string(note.size()) + " " + note;
    return "drf:1 $-1 0 " + (version < KEPXPMI_INFO_RECORD_VERSION ? text : "1 3500 $-1 " + text);
}

std::string info_of_text(const std::wstring& text) {
    return "1 3500 $-1 7" + [&] {
        std::string out;
        for (const std::wstring& t : {sep + text, std::wstring(), std::wstring(), std::wstring(),
                                      std::wstring(), std::wstring(), std::wstring()})
            out += " " + wide_token(t);
        return out;
    }();
}

class GeomTolRecordTest : public LeakCheckedTest {};

// The example of a tolerance with one row, one projected zone of 2, a frame and an info, and
// the same tolerance at the versions where its layout changes.
TEST_F(GeomTolRecordTest, WritesTheLayoutOfEachVersion) {
    struct save_case {
        int version;
        std::string data;
    };
    const std::string info = info_of_text(L"T");
    // The legacy string of an empty structured note and the text T.
    const std::string legacy_info =
        "1 3500 $-1 " + wide_token(std::wstring(5, kepxpmi_field_separator) + sep + L"T");
    const save_case cases[] = {
        {3500, "11 1 1 1 0.1 0 0 0 1 9 1 2 $2 0 " + info},
        {3400, "11 1 1 1 0.1 0 0 0 1 9 1 2 $2 0 " + info},
        {3399, "11 1 0.1 0 0 0 1 9 2 0 0 $2 0 " + info},
        {3201, "11 1 0.1 0 0 0 1 9 2 0 0 $2 0 " + info},
        {3200, "11 1 0.1 0 0 0 1 9 2 0 0 $2 0 " + legacy_info},
        {3101, "11 1 0.1 0 0 0 1 9 2 0 0 $2 0 " + legacy_info},
        {3100, "11 1 0.1 0 0 0 9 0 2 0 0 $2 0 " + legacy_info},
        {1800, "11 1 0.1 0 0 0 9 0 2 0 0 $2 0 " + legacy_info},
        {1700, "11 1 0.1 0 0 0 9 0 2 0 0 $2 0 @1 T"},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.version);
        auto* drf = new KEPXPMI_DRF();
        tolerance_model m = with_rows({new KEPXPMI_GEOM_TOL_ROW(
            KEPXPMI_MOD_DIA_DIAMETER, 0.1, 0, 0, 0, 1, one_modifier(9, 1, 2.0), drf)});
        m.frames[0] = drf;
        EXPECT_EQ(record_data(save_to_text_at(m.tops(), c.version), chain),
                  "$-1 $-1 $-1 $0 " + c.data);
        m.lose();
    }
    // Before 1600 the attribute is not written at all.
    tolerance_model m = with_rows({});
    EXPECT_EQ(record_data(save_to_text_at(m.tops(), 1599), chain), "<no record>");
    m.lose();
}

// Before 3400 the composite row lives in the attribute: its values, the type of its first zone
// modifier and its frame, behind a flag; from 3400 each row carries its own.
TEST_F(GeomTolRecordTest, WritesTheCompositeRowOfEachLayout) {
    const std::string note_record = " 7" + [] {
        std::string out;
        for (const std::wstring& t :
             {L"up" + sep + L"A" + diamond + L"B", std::wstring(L"low"), std::wstring(L"bef"),
              std::wstring(L"aft"), std::wstring(L"pre"), std::wstring(L"suf"),
              std::wstring(L"below")})
            out += " " + wide_token(t);
        return out;
    }();
    struct save_case {
        int version;
        std::string data;
    };
    const save_case cases[] = {
        {3500,
         "6 2 1 1 0.2 0.01 10 20 3 8 1 0.1 2 0 9 1 0.5 $2 1 2 0.05 0 1 2 1 3 0 $3 1 1 3500 $-1" +
             note_record},
        {3300,
         "6 1 0.2 0.01 10 20 3 8 2 9 0.5 0.1 1 $2 1 2 0.05 1 2 3 $3 1 3500 $-1" + note_record},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.version);
        tolerance_model m = sample();
        EXPECT_EQ(record_data(save_to_text_at(m.tops(), c.version), chain),
                  "$-1 $-1 $-1 $0 " + c.data);
        m.lose();
    }
}

// A type outside 1 to 17 is written as 0 and read as 0.
TEST_F(GeomTolRecordTest, ATypeOutsideTheRangeIsZero) {
    for (int type : {0, 18, 25, -3}) {
        SCOPED_TRACE(type);
        auto* face = new FACE();
        auto* tol = new ATTRIB_KEPXPMI_GEOM_TOL(face, static_cast<tol_type>(type));
        EXPECT_EQ(tol->get_tolerance_type(), type) << "stored as given";
        EXPECT_EQ(
            record_data(text_of({face}), chain), "$-1 $-1 $-1 $0 0 0 0 1 3500 $-1 7" + [] {
                std::string out;
                for (int i = 0; i < 7; ++i)
                    out += " " + wide_token(i == 0 ? sep : L"");
                return out;
            }());
        api_del_entity(face);
    }
    ENTITY_LIST restored;
    ASSERT_TRUE(
        restore_from_text(tolerance_file(3500, "25 0 0 " + info_of_text(L"")), restored).ok());
    EXPECT_EQ(tolerance_of(restored[0])->get_tolerance_type(), KEPXPMI_TOL_NONE);
    delete_all(restored);
}

// Hand-written records of older writers.
TEST_F(GeomTolRecordTest, ReadsTheRecordsOfOlderWriters) {
    struct golden_case {
        const char* name;
        int version;
        std::string data;
        std::vector<std::string> frames;
        std::string described;
    };
    const golden_case cases[] = {
        {"1700, one row, a narrow note",
         1700,
         "9 1 0.1 0 0 0 9 0 2 0 0 $2 0 @5 A|B C",
         {frame_record(1700, "F")},
         "type 9, all around 0, 1 rows; dia 1, 0.1 refined 0, rates 0 0, zones 9(2) 0, frame F; "
         "note A|B C"},
        {"3100, a composite row",
         3100,
         "6 1 0.2 0.01 10 20 2 8 0.5 0.1 1 $2 1 2 0.05 1 2 3 $3 1 3500 $-1 @1 T",
         {frame_record(3100, "F1"), frame_record(3100, "F2")},
         "type 6, all around 1, 2 rows; dia 1, 0.2 refined 0.01, rates 10 20, zones 2 8(0.1) "
         "9(0.5), frame F1; dia 2, 0.05 refined 0, rates 1 2, zones 3, frame F2; note T"},
        {"3300, a composite row",
         3300,
         "6 1 0.2 0.01 10 20 1 4 0 0 0 $2 1 3 0.05 1 2 0 $-1 " +
             info_of_text(L"A" + diamond + L"B"),
         {frame_record(3300, "F1")},
         "type 6, all around 0, 2 rows; dia 1, 0.2 refined 0.01, rates 10 20, zones 4, frame F1; "
         "dia 3, 0.05 refined 0, rates 1 2, zones 0; note A|B"},
        {"3300, a composite projected zone",
         3300,
         "6 1 0.2 0 0 0 0 0 0 0 $-1 1 1 0.05 0 0 9 $-1 " + info_of_text(L"T"),
         {},
         "type 6, all around 0, 2 rows; dia 1, 0.2 refined 0, rates 0 0, zones; dia 1, 0.05 "
         "refined 0, rates 0 0, zones; note T"},
        {"3300, a composite diameter modifier outside 0 to 3",
         3300,
         "6 1 0.2 0 0 0 0 0 0 0 $-1 1 7 0.05 0 0 6 $-1 " + info_of_text(L"T"),
         {},
         "type 6, all around 0, 2 rows; dia 1, 0.2 refined 0, rates 0 0, zones; dia 0, 0.05 "
         "refined 0, rates 0 0, zones 6; note T"},
        {"3300, a composite flag other than 1",
         3300,
         "6 1 0.2 0 0 0 0 0 0 0 $-1 2 " + info_of_text(L"T"),
         {},
         "type 6, all around 0, 1 rows; dia 1, 0.2 refined 0, rates 0 0, zones; note T"},
        {"3500, an absent second row",
         3500,
         "11 2 1 0 0.1 0 0 0 0 $-1 0 0 " + info_of_text(L"T"),
         {},
         "type 11, all around 0, 2 rows; dia 0, 0.1 refined 0, rates 0 0, zones; no row; note T"},
        {"3500, a row flag other than 1",
         3500,
         "11 2 2 1 0 0.1 0 0 0 0 $-1 0 " + info_of_text(L""),
         {},
         "type 11, all around 0, 2 rows; no row; dia 0, 0.1 refined 0, rates 0 0, zones; note "
         "<absent>"},
        {"3500, no rows and no info",
         3500,
         "11 0 0 0",
         {},
         "type 11, all around 0, 0 rows; note <absent>"},
    };
    for (const golden_case& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY_LIST restored;
        const outcome result =
            restore_from_text(tolerance_file(c.version, c.data, c.frames), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance_of(restored[0]);
        ASSERT_NE(tol, nullptr);
        EXPECT_EQ(describe(tol), c.described);
        std::vector<ENTITY*> frames = {restored[0]};
        for (int i = 0; i < tol->get_geom_tol_row_count(); ++i) {
            KEPXPMI_GEOM_TOL_ROW* row = nullptr;
            tol->get_geom_tol_row_at(i, row);
            if (row != nullptr)
                frames.push_back(row->GetDRF());
        }
        lose_all(frames);
    }
}

// The 1700 record: the info comes from the narrow note, taken apart as a legacy text.
TEST_F(GeomTolRecordTest, ANarrowNoteOfVersion1700MakesTheInfo) {
    ENTITY_LIST restored;
    ASSERT_TRUE(
        restore_from_text(tolerance_file(1700, "9 1 0.1 0 0 0 0 0 0 0 0 $-1 0 @3 0.1"), restored)
            .ok());
    ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance_of(restored[0]);
    EXPECT_STREQ(tol->get_note(), "0.1");
    ASSERT_NE(tol->get_info(), nullptr);
    EXPECT_EQ(shown(tol->get_wnote()), L"\"0.1\"");
    EXPECT_EQ(shown(tol->GetPMINote()->GetUpperNote()), L"\"0.1\"");
    delete_all(restored);
}

// Where the older layouts cannot say what the attribute holds, it writes a record that their
// readers read back without losing their place: a row of zeros for a first row it does not
// have, no composite row for an absent second one.
TEST_F(GeomTolRecordTest, WritesWhatOlderReadersCanReadBack) {
    struct undefined_case {
        const char* name;
        std::function<tolerance_model()> build;
        // Up to 3100 a row comes back with two zone modifiers, the types it was written with.
        std::string up_to_3100;
        std::string after_3100;
    };
    const std::vector<undefined_case> cases = {
        {"no rows", [] { return with_rows({}); },
         "type 11, all around 0, 1 rows; dia 0, 0 refined 0, rates 0 0, zones 0 0; note T",
         "type 11, all around 0, 1 rows; dia 0, 0 refined 0, rates 0 0, zones; note T"},
        {"no first row",
         [] {
             return with_rows({nullptr, row_with({{4, 0, 0.0}})});
         },
         "type 11, all around 0, 2 rows; dia 0, 0 refined 0, rates 0 0, zones 0 0; dia 1, 0.1 "
         "refined 0, rates 2 3, zones 4; note T",
         "type 11, all around 0, 2 rows; dia 0, 0 refined 0, rates 0 0, zones; dia 1, 0.1 "
         "refined 0, rates 2 3, zones 4; note T"},
        {"no second row",
         [] {
             return with_rows({row_with({{4, 0, 0.0}}), nullptr});
         },
         "type 11, all around 0, 1 rows; dia 1, 0.1 refined 0.05, rates 2 3, zones 4 0; note T",
         "type 11, all around 0, 1 rows; dia 1, 0.1 refined 0.05, rates 2 3, zones 4; note T"},
    };
    for (const undefined_case& c : cases) {
        for (int version : {1700, 3100, 3101, 3300, 3399}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(version));
            tolerance_model m = c.build();
            const std::string file = save_to_text_at(m.tops(), version);
            ENTITY_LIST restored;
            const outcome result = restore_from_text(file, restored);
            ASSERT_TRUE(result.ok()) << result.error_message();
            EXPECT_EQ(describe(tolerance_of(restored[0])),
                      version <= KEPXPMI_TWO_ZONE_TYPES_LAST_VERSION ? c.up_to_3100 : c.after_3100);
            EXPECT_EQ(save_to_text_at(restored, version), file);
            delete_all(restored);
            m.lose();
        }
    }
}

class GeomTolFileTest : public FileFormTest {};

// Damaged records in either form (reals are written with a point, so that the binary form of
// the hand-made file holds reals where the record has them).
TEST_P(GeomTolFileTest, DamagedRecordsAreErrorsOrReadAsAbsent) {
    struct damaged_case {
        const char* name;
        int version;
        std::string data;
        bool restores;
    };
    const std::string info = info_of_text(L"T");
    // A first row of zeros before 3400: its values, a count of no modifiers, two magnitudes.
    const std::string bare_row = "0 0.1 0.0 0.0 0.0 0 0.0 0.0";
    const damaged_case cases[] = {
        {"a row count that lies", 3500, "11 1000000 1 0 0.1 0.0 0.0 0.0 0 $-1 0 " + info, false},
        {"a truncated row", 3500, "11 1 1 0 0.1", false},
        {"a truncated composite row", 3300, "11 " + bare_row + " 0 $-1 1 0 0.1", false},
        {"a row frame naming the face", 3500, "11 1 1 0 0.1 0.0 0.0 0.0 0 $0 0 " + info, true},
        {"a first frame naming the face", 3300, "11 " + bare_row + " 0 $0 0 " + info, true},
        {"a composite frame naming the face", 3300,
         "11 " + bare_row + " 0 $-1 1 0 0.05 0.0 0.0 0 $0 " + info, true},
        {"a frame reference out of range", 3500, "11 1 1 0 0.1 0.0 0.0 0.0 0 $9 0 " + info, false},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = tolerance_file(c.version, c.data);
        ENTITY_LIST restored;
        const outcome result = restore(text_mode() ? text : bin::from_text(text), restored);
        EXPECT_EQ(result.ok(), c.restores) << result.error_message();
        if (c.restores) {
            EXPECT_TRUE(warned(result, wrong_class_warning));
            ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance_of(restored[0]);
            EXPECT_EQ(tol->get_tolerance_magnitude(), 0.1);
            EXPECT_EQ(tol->get_drf(), nullptr);
            EXPECT_EQ(tol->get_comp_drf(), nullptr);
        } else {
            EXPECT_EQ(restored.count(), 0);
        }
        delete_all(restored);
    }
}

// Older writers stored the row count as it was set: a negative one holds no rows, and the
// all-around flag and the info after it are read as such.
TEST_P(GeomTolFileTest, ANegativeRowCountHoldsNoRows) {
    const std::string info = info_of_text(L"T");
    const auto tolerance_with = [&info](const std::string& count) {
        return tolerance_file(3500, "11 " + count + " 1 " + info);
    };
    expect_negative_counts_read_as_none(
        tolerance_with,
        [](const ENTITY_LIST& top) {
            ASSERT_EQ(top.count(), 1);
            const ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance_of(top[0]);
            ASSERT_NE(tol, nullptr);
            EXPECT_EQ(describe(tol), "type 11, all around 1, 0 rows; note T");
        },
        text_mode());
}

// Before 1800 a tolerance kept its display data in extended info on itself: the info read with
// the record takes it, so that the display point and the leaders are shown, moved and saved on.
TEST_P(GeomTolFileTest, AVersion1700ToleranceTakesItsDisplayFromExtendedInfo) {
    const std::string text = text_file_at(
        1700, "",
        {"face:1 $1 $-1 0",
         std::string(chain) + " $2 $-1 $-1 $0 9 1 0.1 0.0 0.0 0.0 0 0 0.0 0.0 0 $-1 0 @3 0.1",
         "pmi_extended_info:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $1 3500 1.0 2.0 3.0 0.0 0.0 1.0 "
         "1.0 0.0 0.0 1 $3",
         "leader_general:1 $-1 7 1.0 2.0 3.0 4.0 5.0 6.0"});
    const auto expect_display = [](const ATTRIB_KEPXPMI_GEOM_TOL* tol) {
        ASSERT_NE(tol, nullptr);
        KEPXPMI_DISPLAY_PROPERTIES* display = tol->get_display_properties();
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->get_disp_pt(), KEPposition(1, 2, 3));
        EXPECT_EQ(display->get_disp_plane_normal(), KEPvector(0, 0, 1));
        EXPECT_EQ(display->get_primary_direction(), KEPvector(1, 0, 0));
        ASSERT_EQ(display->get_leaders().count(), 1);
        EXPECT_EQ(leader_at(display->get_leaders(), 0)->get_tail_pt(), KEPposition(4, 5, 6));
        EXPECT_STREQ(tol->get_note(), "0.1");
    };
    ENTITY_LIST restored;
    const outcome result = restore(text_mode() ? text : bin::from_text(text), restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    expect_display(tolerance_of(restored[0]));

    ENTITY_LIST again;
    ASSERT_TRUE(restore(save(restored), again).ok());
    expect_display(tolerance_of(again[0]));
    delete_all(again);
    delete_all(restored);
}

// Writer and reader agree at every boundary of the layout; what older layouts cannot carry
// comes back as their readers make it.
TEST_P(GeomTolFileTest, RoundTripsAtEveryLayoutBoundary) {
    const std::string full_rows =
        "dia 1, 0.2 refined 0.01, rates 10 20, zones 8(0.1) 2 9(0.5), frame first; dia 2, 0.05 "
        "refined 0, rates 1 2, zones 3, frame second";
    const std::string two_types =
        "dia 1, 0.2 refined 0.01, rates 10 20, zones 2 8(0.1) 9(0.5), frame first; dia 2, 0.05 "
        "refined 0, rates 1 2, zones 3, frame second";
    const std::vector<std::wstring> every_slot = {L"\"up\"",  L"\"low\"", L"\"bef\"",  L"\"aft\"",
                                                  L"\"pre\"", L"\"suf\"", L"\"below\""};
    std::vector<std::wstring> no_below = every_slot;
    no_below[6] = L"<absent>";
    struct version_case {
        int version;
        const char* release;
        std::string rows;
        std::wstring text;
        std::vector<std::wstring> slots;
    };
    const std::wstring text = L"A" + diamond + L"B";
    const std::vector<std::wstring> legacy_upper = {
        L"\"A|B\"", L"<absent>", L"<absent>", L"<absent>", L"<absent>", L"<absent>", L"<absent>"};
    const version_case cases[] = {
        {1600, "", two_types, L"A|B", legacy_upper},
        {1799, "", two_types, L"A|B", legacy_upper},
        {1800, "", two_types, text, no_below},
        {3100, "", two_types, text, no_below},
        {3101, "", full_rows, text, no_below},
        {3200, "", full_rows, text, no_below},
        {3201, "", full_rows, text, every_slot},
        {3300, "", full_rows, text, every_slot},
        {3300, "VEXO 33.0 NT", full_rows, text, every_slot},
        {3399, "", full_rows, text, every_slot},
        {3400, "", full_rows, text, every_slot},
        {3500, "", full_rows, text, every_slot},
    };
    for (const version_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.release);
        tolerance_model m = sample();
        ScopedRelease release(c.release);
        ScopedSaveVersion version(c.version);
        const std::string bytes = save(m.tops());
        ENTITY_LIST restored;
        const outcome result = restore(bytes, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ATTRIB_KEPXPMI_GEOM_TOL* tol = tolerance_of(restored[0]);
        ASSERT_NE(tol, nullptr);
        EXPECT_EQ(describe(tol), "type 6, all around 1, 2 rows; " + c.rows + "; note A|B");
        EXPECT_EQ(shown(tol->get_wnote()), shown(c.text.c_str()));
        EXPECT_EQ(slots_of(tol->GetPMINote()), c.slots);
        EXPECT_EQ(save(restored), bytes) << "save, restore, save changed the bytes";
        lose_all({restored[0], tol->get_drf(), tol->get_comp_drf()});
        m.lose();
    }
}

// A tolerance whose datum stands on the face that carries the tolerance: the references go
// round, and every step still ends.
TEST_P(GeomTolFileTest, AFrameWhoseDatumStandsOnTheTolerancesOwnFace) {
    frame_model f = make_frame();
    auto* tol = new ATTRIB_KEPXPMI_GEOM_TOL(
        f.faces[0], KEPXPMI_TOL_POSITION, KEPXPMI_MOD_DIA_NONE, 0.1, 0, 0, 0, 0, nullptr, 0, 0, 0,
        f.drf, 0, KEPXPMI_MOD_DIA_NONE, 0, 0, 0, zone_modifier_type{}, nullptr, nullptr, nullptr);
    EXPECT_EQ(tol->is_semantic(), 1);
    ENTITY_LIST tops;
    tops.add(f.body);
    const std::string bytes = save(tops);
    ENTITY_LIST restored;
    const outcome result = restore(bytes, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_TRUE(is_BODY(restored[0]));
    const auto* body = static_cast<const BODY*>(restored[0]);
    ATTRIB_KEPXPMI_GEOM_TOL* read = tolerance_of(body->face(0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->is_semantic(), 1);
    EXPECT_EQ(save(restored), bytes);
    KEPXPMI_DRF* drf = read->get_drf();
    std::vector<ENTITY*> chain = {drf};
    for (int i = 0; i < drf->get_dref_count(); ++i) {
        KEPXPMI_DREF* dref = drf->get_dref_at(i);
        KEPXPMI_MODIFIED_DATUM* modified = nullptr;
        dref->GetDatumAt(0, modified);
        KEPXPMI_DATUM* datum = modified->GetDatum();
        chain.insert(chain.end(), {dref, datum->get_datumtgt_at(0), datum});
    }
    chain.push_back(restored[0]);
    lose_all(chain);
    lose_all(f.all());
}

// A reader of damaged tolerance records, of the layouts before and from 3400, never crashes,
// reads out of bounds or leaves anything behind.
TEST_P(GeomTolFileTest, EveryTruncationAndByteFlipRestoresOrFailsCleanly) {
    for (int version : {3300, 3500}) {
        SCOPED_TRACE(version);
        tolerance_model m = sample();
        ScopedSaveVersion at(version);
        const std::string bytes = save(m.tops());
        m.lose();
        expect_damage_restores_or_fails_cleanly(bytes, text_mode());
    }
}

INSTANTIATE_FILE_FORMS(GeomTolFileTest);

}  // namespace
