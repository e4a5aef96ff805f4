// Saving and restoring through the binary form: round trips, its exact bytes, and files that are
// truncated, damaged or hostile.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "binary_file.hxx"
#include "hand_made_files.hxx"
#include "sample_models.hxx"
#include "test_support.hxx"

// Checks the binary file form from both ends: what the saver writes is compared with bytes worked
// out by hand, and what the reader accepts is driven with hand-built files. Saves write layout 2,
// while layout 1 input is put together from pieces because the reader still takes it. The damaged
// files start from one good file with a single thing changed, and their expected byte offsets are
// computed from the sizes of the pieces before the change. A small test entity supplies the
// logical and long values, and the fixture fixes the product and date in the header so that equal
// models save to equal bytes.
VEXO_DECLARE_ENTITY_GLOBALS(BINARY_TEST_HOLDER, )

// An entity that writes what no kernel class does: a logical with texts of its own, a long, and a
// second long that the record may end before.
class BINARY_TEST_HOLDER : public ENTITY {
    // The save, restore, scan, copy and fix members defined below get their declarations from this
    // macro, since the class body names none of them. Their signatures must keep matching what it
    // declares.
    VEXO_DECLARE_ENTITY(BINARY_TEST_HOLDER, ENTITY)

    BINARY_TEST_HOLDER() = default;
    BINARY_TEST_HOLDER(logical flag, long number) : flag_(flag), number_(number) {}
    // Value and presence flag are set together, so has_extra() is true just when a value was
    // given, even if that value is 0. The flag itself is not written to the file.
    void set_extra(long extra) {
        has_extra_ = TRUE;
        extra_ = extra;
    }
    logical flag() const { return flag_; }
    long number() const { return number_; }
    logical has_extra() const { return has_extra_; }
    long extra() const { return extra_; }

  private:
    logical flag_ = FALSE;
    long number_ = 0;
    logical has_extra_ = FALSE;
    long extra_ = 0;
};

// The string is the identifier a holder's record starts with. The hand-made records below spell
// the same name at level 1, because the class derives directly from ENTITY, so changing it here
// breaks them.
VEXO_DEFINE_ENTITY(BINARY_TEST_HOLDER, ENTITY, "binary_test_holder", ENTITY_subclasses)

void BINARY_TEST_HOLDER::save_fields(ENTITY_LIST&) const {
    // The order of these writes is the record's format: the logical, the long, then the optional
    // long. restore_fields must read in the same order. The logical is passed with its two texts,
    // and in layout 2 the binary form reduces it to the single byte 0x0B for FALSE or 0x0C for
    // TRUE.
    write_logical(flag_, "off", "on");
    write_long(number_);
    // Nothing is written in place of a missing value, so the record simply ends after number_.
    // This is what makes the reader's record_has_more() test meaningful.
    if (has_extra_)
        write_long(extra_);
}
void BINARY_TEST_HOLDER::restore_fields() {
    flag_ = read_logical("off", "on");
    number_ = read_long();
    // Presence is worked out from the record's length. When the record ends here, has_extra_ and
    // extra_ keep the values they had, which are FALSE and 0 for a holder made by the default
    // constructor.
    if (record_has_more())
        set_extra(read_long());
}
// The holder has no pointers of its own to other entities, so scanning has nothing to report, and
// fix_fields and fixup_fields further down have nothing to convert.
void BINARY_TEST_HOLDER::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void BINARY_TEST_HOLDER::copy_fields(ENTITY_LIST&, const BINARY_TEST_HOLDER* from, pointer_map*,
                                     logical, SCAN_TYPE) {
    *this = *from;
}
void BINARY_TEST_HOLDER::fix_fields(ENTITY*[], SCAN_TYPE) {}
void BINARY_TEST_HOLDER::fixup_fields(BINARY_TEST_HOLDER*) const {}

namespace {

using namespace std::string_literals;

// The text is 24 characters long, which is the length byte 0x18 in the hand-written headers below.
// Another date of a different length would move the offsets in those bytes.
constexpr const char* fixed_date = "Mon Jan 01 00:00:00 2024";

class FileBinaryTest : public LeakCheckedTest {
  protected:
    // Product and date go into each file's header. With both held fixed for the whole test, two
    // saves of the same model can be compared byte for byte. A test that needs another product
    // declares a second ScopedFileInfo of its own.
    ScopedFileInfo header_{"vexo binary", fixed_date};
};

std::string save_binary(const ENTITY_LIST& list) {
    // The second argument selects the form: FALSE is binary and TRUE is text, as in
    // restore_from_bytes and caller_model.
    return save_to_bytes(list, FALSE);
}

std::string binary_of(std::initializer_list<ENTITY*> tops) {
    ENTITY_LIST list;
    for (ENTITY* e : tops)
        list.add(e);
    return save_binary(list);
}

// Bytes from pairs of hex digits; anything else between them is ignored.
std::string from_hex(const char* hex) {
    // high keeps the first digit of a pair, or -1 when none is waiting. Skipped characters don't
    // clear it, so "5 6" still gives the byte 0x56, and a single digit left over at the end is
    // dropped. Since letters A to F count as digits, words must stay out of the hex strings and in
    // the comments beside them.
    std::string bytes;
    int high = -1;
    for (const char* c = hex; *c != '\0'; ++c) {
        int digit = -1;
        if (*c >= '0' && *c <= '9')
            digit = *c - '0';
        else if (*c >= 'A' && *c <= 'F')
            digit = *c - 'A' + 10;
        else if (*c >= 'a' && *c <= 'f')
            digit = *c - 'a' + 10;
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            // For "AC", high is 10 and digit is 12, giving 10 * 16 + 12 = 172, the byte 0xAC.
            bytes += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    return bytes;
}

// Sixteen bytes a line, so that a mismatch shows where it is.
std::string to_hex(const std::string& bytes) {
    std::string out;
    // Two digits and the terminating zero fit in the buffer. The cast to unsigned char keeps them
    // at two: where char is signed, 0x80 would otherwise be widened to FFFFFF80 and cut to "FFF".
    char buffer[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned char>(bytes[i]));
        out += buffer;
        out += (i % 16 == 15) ? '\n' : ' ';
    }
    return out;
}

// --- Round trips -----------------------------------------------------------------------------

class FileBinaryVersionTest : public FileBinaryTest, public ::testing::WithParamInterface<int> {};

TEST_P(FileBinaryVersionTest, ModelComesBackEqualAndSavesToTheSameBytes) {
    const int version_number = GetParam();
    // The version stays in force for the saves in this test, the text save included, so the two
    // forms are written under the same conditions.
    ScopedSaveVersion version(version_number);
    ENTITY_LIST original, restored;
    build_sample_model(original);
    const std::string bytes = save_binary(original);

    // Both forms write the same records, so the text header tells the entity count.
    long entities = 0, top = 0;
    // "%*d" reads the version without storing it, so sscanf counts two conversions on success, not
    // three.
    ASSERT_EQ(std::sscanf(save_to_text(original).c_str(), "VEXO TEXT %*d %ld %ld", &entities, &top),
              2);
    // The header's length depends on its strings, and the release text changes with the version.
    // The expected header is therefore built first, and as many bytes as it has are compared. The
    // 4 is the number of top-level entities in the sample model, which the text header confirms
    // below.
    const std::string header = bin::layout2::header(
        static_cast<std::uint32_t>(version_number), static_cast<std::uint32_t>(entities), 4,
        "vexo binary", default_release_text(version_number), fixed_date);
    EXPECT_EQ(to_hex(bytes.substr(0, header.size())), to_hex(header));
    EXPECT_EQ(top, 4);

    const outcome result = restore_from_bytes(bytes, FALSE, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(result.warnings().empty());
    EXPECT_TRUE(same_model(original, restored));
    // Equal bytes are a stricter check than same_model alone, as they also cover the order of the
    // records, the numbering of the entities and the choice of encoding for each value.
    EXPECT_EQ(save_binary(restored), bytes);

    FileInfo info;
    // The file information must repeat the fields of the header built above, down to the entity
    // count taken from the text form.
    api_get_file_info(info);
    EXPECT_STREQ(info.product_id(), "vexo binary");
    EXPECT_EQ(info.release(), default_release_text(version_number));
    EXPECT_STREQ(info.date(), fixed_date);
    EXPECT_EQ(info.version(), version_number);
    EXPECT_EQ(info.entity_count(), entities);

    delete_all(original);
    delete_all(restored);
}

// The generator gives each case a name such as "v1600". GoogleTest allows only letters, digits and
// underscores in these names.
INSTANTIATE_TEST_SUITE_P(Versions, FileBinaryVersionTest,
                         ::testing::Values(100, 1599, 1600, 1800, 3400, 3500),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "v" + std::to_string(info.param);
                         });

TEST_F(FileBinaryTest, BinaryAndTextRestoresGiveTheSameModel) {
    ENTITY_LIST original, from_text, from_binary;
    build_sample_model(original);
    const std::string text = save_to_text(original);
    ASSERT_TRUE(restore_from_bytes(text, TRUE, from_text).ok());
    ASSERT_TRUE(restore_from_bytes(save_binary(original), FALSE, from_binary).ok());
    // The two restored models are compared with each other first, and then both are tied to the
    // original through the text form, so an error shared by both readers would still show as a
    // difference from text.
    EXPECT_TRUE(same_model(from_text, from_binary));
    EXPECT_EQ(save_to_text(from_binary), save_to_text(from_text));
    EXPECT_EQ(save_to_text(from_binary), text);
    delete_all(original);
    delete_all(from_text);
    delete_all(from_binary);
}

// The record may end before the holder's optional value; each form tells the reader so.
TEST_F(FileBinaryTest, AnOptionalTrailingValueIsSeenInBothForms) {
    for (const logical text_mode : {TRUE, FALSE}) {
        for (const bool with_extra : {false, true}) {
            SCOPED_TRACE(std::string(text_mode ? "text" : "binary") +
                         (with_extra ? ", with" : ", without") + " the optional value");
            // -7 has zigzag 13 and takes one byte in layout 2, while 300 has zigzag 600 and needs
            // the tagged varint, so the two longs go through both integer forms.
            BINARY_TEST_HOLDER* holder = new BINARY_TEST_HOLDER(TRUE, -7);
            if (with_extra)
                holder->set_extra(300);
            ENTITY_LIST saving, restored;
            saving.add(holder);
            ASSERT_TRUE(
                restore_from_bytes(save_to_bytes(saving, text_mode), text_mode, restored).ok());
            // static_cast does not check the type, so the class is asserted before the cast. The
            // assertion leaves the test if the reader produced something else.
            ASSERT_TRUE(is_BINARY_TEST_HOLDER(restored[0]));
            const auto* back = static_cast<const BINARY_TEST_HOLDER*>(restored[0]);
            EXPECT_EQ(back->flag(), TRUE);
            EXPECT_EQ(back->number(), -7);
            EXPECT_EQ(back->has_extra(), with_extra ? TRUE : FALSE);
            // Without the optional value extra() must still be 0, its initial value, which shows
            // that the reader did not take bytes from beyond the record's end.
            EXPECT_EQ(back->extra(), with_extra ? 300 : 0);
            delete_all(saving);
            delete_all(restored);
        }
    }
}

// --- Exact bytes -----------------------------------------------------------------------------

// The example of docs/file-format-binary.md, worked out by hand from its rules: two faces and
// two edges share two chains, the body's and the faces' first attributes are null, counts and
// record lengths take one byte.
TEST_F(FileBinaryTest, TheDocumentsExampleHasItsExactBytes) {
    // 3500 is 0x0DAC, stored low byte first as AC 0D 00 00. The release text "VEXO 35.0 LINUX" in
    // the expected header also goes with this version.
    ScopedSaveVersion version(3500);
    ScopedFileInfo header("example", fixed_date);
    // The entities are numbered in the order in which their references are first written. The body
    // writes $1 and $2 for its faces, the first face writes $3 for its attribute and $4 for its
    // edge, and the second face writes $5. The order of construction here therefore decides which
    // record is which.
    BODY* body = new BODY();
    FACE* face = new FACE(body);
    new EDGE(face);
    FACE* second = new FACE(body);
    new EDGE(second);
    api_add_generic_named_attribute(face, "note", "hi");
    // In the values, 05 starts a reference and 09 is a null one. 06 spells out an identifier with
    // its length and level, and 07 names a chain already spelled out. A small integer is 0x80 plus
    // its zigzag, so the count of 2 faces is 0x80 + 4 = 84. Chains are numbered by first
    // appearance, which is why the second face is 07 01 and the second edge 07 03.
    const char* const expected =
        "56 45 58 4F 42 49 4E 00"                              // magic "VEXOBIN\0"
        " 02"                                                  // layout 2
        " AC 0D 00 00"                                         // version 3500
        " 06 00 00 00"                                         // 6 entities
        " 01 00 00 00"                                         // 1 of them top-level
        " 03 07 65 78 61 6D 70 6C 65"                          // string "example"
        " 03 0F 56 45 58 4F 20 33 35 2E 30 20 4C 49 4E 55 58"  // string "VEXO 35.0 LINUX"
        " 03 18 4D 6F 6E 20 4A 61 6E 20 30 31 20 30 30 3A 30 30 3A 30 30 20 32 30 32 34"
        // Record 0, 13 bytes: body:1 (chain 0), first attribute null, 2 faces: $1 $2.
        " 0D  06 04 62 6F 64 79 01  09  84  05 01  05 02"
        // Record 1, 14 bytes: face:1 (chain 1), first attribute $3, body $0, 1 edge: $4.
        " 0E  06 04 66 61 63 65 01  05 03  05 00  82  05 04"
        // Record 2, 8 bytes: chain 1 (face:1), null, body $0, 1 edge: $5.
        " 08  07 01  09  05 00  82  05 05"
        // Record 3, 54 bytes: string_attrib:3 name_attrib:2 attrib:1 (chain 2), first
        // attribute, next and previous null, owner $1, name "note", value "hi".
        " 36  06 0D 73 74 72 69 6E 67 5F 61 74 74 72 69 62 03"
        "     06 0B 6E 61 6D 65 5F 61 74 74 72 69 62 02  06 06 61 74 74 72 69 62 01"
        "     09 09 09  05 01  03 04 6E 6F 74 65  03 02 68 69"
        // Record 4, 10 bytes: edge:1 (chain 3), null, face $1.
        " 0A  06 04 65 64 67 65 01  09  05 01"
        // Record 5, 5 bytes: chain 3 (edge:1), null, face $2.
        " 05  07 03  09  05 02"
        " 56 45 58 4F 45 4E 44 00";  // end marker "VEXOEND\0"
    EXPECT_EQ(to_hex(binary_of({body})), to_hex(from_hex(expected)));
    api_del_entity(body);
}

struct encoding_case {
    const char* name;
    // std::function is used because some of the lambdas below capture two_48, and a lambda with a
    // capture does not convert to a plain function pointer.
    std::function<ENTITY*()> make;  // an entity whose saved file ends in the value
    std::string tail;               // the value's bytes, in hex, before the end marker
};

ENTITY* holder(logical flag, long number) {
    // The long is the last thing in the record, and the holder is the only entity, so its bytes
    // stand directly before the end marker. The logical's byte comes just ahead of them.
    return new BINARY_TEST_HOLDER(flag, number);
}

ENTITY* holder_with_extra(long number, long extra) {
    // With the optional value set, the tail holds both longs: number first, then extra.
    BINARY_TEST_HOLDER* made = new BINARY_TEST_HOLDER(FALSE, number);
    made->set_extra(extra);
    return made;
}

// A body whose last record is its named attribute holding the value.
template <class Value>
ENTITY* named_value(Value value) {
    // The body is record 0 and its attribute record 1, the last one. The attribute's own value
    // comes after its name, so the file ends in the value and the end marker. Taking Value by
    // value turns string literals into pointers.
    BODY* body = new BODY();
    api_add_generic_named_attribute(body, "v", value);
    return body;
}

// Each value in its shortest form, at the edges where the form changes.
TEST_F(FileBinaryTest, ValuesHaveTheirDocumentedEncodings) {
    std::string long_string_tail = "03 80 01";  // a length of 128 takes two varint bytes
    for (int i = 0; i < 128; ++i)
        long_string_tail += " 78";
    // This is 2^48, where an integral real stops being shorter as a varint. 2^48 - 1 has zigzag
    // 2^49 - 2, which is 49 bits and fits 7 varint bytes. 2^48 has zigzag 2^49, which is 50 bits
    // and would need 8, so it is written as a plain 8-byte real.
    const double two_48 = 281474976710656.0;
    // Zigzag maps n to 2n when n is 0 or more and to -2n - 1 when it is negative. So 63 gives 126
    // and the byte 0x80 + 126 = FE, while 64 gives 128 and needs tag 01 with the varint 80 01. The
    // extreme longs take ten varint bytes, which holds only where long has 64 bits. Minus zero is
    // kept as 8 bytes, because an integer could not carry its sign.
    const encoding_case cases[] = {
        // Integers whose zigzag is below 128 take one byte.
        {"long 0", [] { return holder(FALSE, 0); }, "80"},
        {"long -1", [] { return holder(FALSE, -1); }, "81"},
        {"long 1", [] { return holder(FALSE, 1); }, "82"},
        {"long 63", [] { return holder(FALSE, 63); }, "FE"},
        {"long -64", [] { return holder(FALSE, -64); }, "FF"},
        {"long 64", [] { return holder(FALSE, 64); }, "01 80 01"},
        {"long -65", [] { return holder(FALSE, -65); }, "01 81 01"},
        {"long 8191", [] { return holder(FALSE, 8191); }, "01 FE 7F"},
        {"long -8193", [] { return holder(FALSE, -8193); }, "01 81 80 01"},
        {"largest long", [] { return holder(FALSE, std::numeric_limits<long>::max()); },
         "01 FE FF FF FF FF FF FF FF FF 01"},
        {"smallest long", [] { return holder(FALSE, std::numeric_limits<long>::min()); },
         "01 FF FF FF FF FF FF FF FF FF 01"},
        {"smallest int", [] { return named_value(std::numeric_limits<int>::min()); },
         "01 FF FF FF FF 0F"},
        // The logical's texts ("off", "on") are not stored: one byte, then the long.
        {"logical true", [] { return holder(TRUE, 0); }, "0C 80"},
        {"logical false", [] { return holder(FALSE, 0); }, "0B 80"},
        {"optional long present", [] { return holder_with_extra(5, -3); }, "8A 85"},
        // Reals that are integers take a varint while it is shorter than 8 bytes.
        {"real 0", [] { return named_value(0.0); }, "08 00"},
        {"real 1", [] { return named_value(1.0); }, "08 02"},
        {"real -25", [] { return named_value(-25.0); }, "08 31"},
        {"real 64", [] { return named_value(64.0); }, "08 80 01"},
        {"real 2^48 - 1", [=] { return named_value(two_48 - 1); }, "08 FE FF FF FF FF FF 7F"},
        {"real -2^48", [=] { return named_value(-two_48); }, "08 FF FF FF FF FF FF 7F"},
        {"real 2^48", [=] { return named_value(two_48); }, "02 00 00 00 00 00 00 F0 42"},
        {"real 0.5", [] { return named_value(0.5); }, "02 00 00 00 00 00 00 E0 3F"},
        {"real -0", [] { return named_value(-0.0); }, "02 00 00 00 00 00 00 00 80"},
        {"real infinity", [] { return named_value(std::numeric_limits<double>::infinity()); },
         "02 00 00 00 00 00 00 F0 7F"},
        {"real NaN", [] { return named_value(std::numeric_limits<double>::quiet_NaN()); },
         "02 00 00 00 00 00 00 F8 7F"},
        {"smallest denormal", [] { return named_value(std::numeric_limits<double>::denorm_min()); },
         "02 01 00 00 00 00 00 00 00"},
        {"position", [] { return named_value(KEPposition(1.0, -0.0, 2.5)); },
         "08 02  02 00 00 00 00 00 00 00 80  02 00 00 00 00 00 00 04 40"},
        {"empty string", [] { return named_value(""); }, "0A"},
        {"string of separators", [] { return named_value(" #\n"); }, "03 03 20 23 0A"},
        {"wide string", [] { return named_value(L"\u25C6"); }, "03 03 E2 97 86"},
        {"string of 128 bytes", [] { return named_value(std::string(128, 'x').c_str()); },
         long_string_tail},
    };
    for (const encoding_case& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY* made = c.make();
        ENTITY_LIST top, restored;
        top.add(made);
        const std::string bytes = save_binary(top);
        // Only the end of the file is compared, so a case need not spell out the header, the
        // identifiers and the references in front of its value.
        const std::string tail = from_hex(c.tail.c_str()) + bin::footer;
        // The size is checked first, because the subtraction below is unsigned and would wrap
        // round for a file shorter than the expected tail.
        ASSERT_GE(bytes.size(), tail.size());
        EXPECT_EQ(to_hex(bytes.substr(bytes.size() - tail.size())), to_hex(tail));
        // Read back, the value saves to the same bytes.
        const outcome result = restore_from_bytes(bytes, FALSE, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_EQ(to_hex(save_binary(restored)), to_hex(bytes));
        delete_all(top);
        delete_all(restored);
    }
}

// --- Layout 1, which earlier writers wrote -------------------------------------------------

// What those writers wrote for the document's first example (a body, a face carrying a named
// string, an edge), and a holder of the values no kernel class writes.
TEST_F(FileBinaryTest, TheReaderTakesWhatLayout1WritersWrote) {
    namespace l1 = bin::layout1;
    // Layout 1 has a four-byte record length that also counts the index after it: record 0 has 13
    // bytes of values, one byte of index 0, and the length 0E. References are zigzagged, so 05 01
    // is null, 05 00 is $0 and 05 02 is $1. Integers carry the tag 01 even when small.
    const std::string tiny = from_hex(
        "56 45 58 4F 42 49 4E 00 01 AC 0D 00 00 03 00 00 00 01 00 00 00"
        " 03 06 67 6F 6C 64 65 6E 03 0F 56 45 58 4F 20 33 35 2E 30 20 4C 49 4E 55 58"
        " 03 18 4D 6F 6E 20 4A 61 6E 20 30 31 20 30 30 3A 30 30 3A 30 30 20 32 30 32 34"
        " 0E 00 00 00 00  06 04 62 6F 64 79 01  05 01  01 02  05 02"
        " 10 00 00 00 01  06 04 66 61 63 65 01  05 01  05 00  01 02  05 04"
        " 0C 00 00 00 02  06 04 65 64 67 65 01  05 01  05 02"
        " 56 45 58 4F 45 4E 44 00");
    // The holder's first reference names record 1 as its attribute, and the fourth reference of
    // that record names the holder as its owner. In between stand three nulls: the attribute's own
    // first attribute, and its next and previous. The real 1 is written by the layout 1 helper, in
    // the form that layout 2 refuses for an integral value.
    const std::string values =
        l1::header(3500, 2, 1, "layout 1", "r", "d") +
        l1::record(0, bin::ident("binary_test_holder", 1) + l1::ref(1) + l1::logical(1) +
                          l1::integer(-7) + l1::integer(300)) +
        l1::record(1, bin::ident("real_attrib", 3) + bin::ident("name_attrib", 2) +
                          bin::ident("attrib", 1) + l1::ref(-1) + l1::ref(-1) + l1::ref(-1) +
                          l1::ref(0) + l1::str("r") + l1::real(1)) +
        bin::footer;
    ENTITY_LIST restored;
    outcome result = restore_from_bytes(tiny, FALSE, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_EQ(restored.count(), 1);
    const auto* body = static_cast<const BODY*>(restored[0]);
    ASSERT_EQ(body->face_count(), 1);
    ASSERT_EQ(body->face(0)->edge_count(), 1);
    // The edge's reference $1 has to come back as a pointer to the very face that lists it, so
    // this checks both directions of the link.
    EXPECT_EQ(body->face(0)->edge(0)->face(), body->face(0));
    delete_all(restored);

    result = restore_from_bytes(values, FALSE, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_TRUE(is_BINARY_TEST_HOLDER(restored[0]));
    const auto* holder = static_cast<const BINARY_TEST_HOLDER*>(restored[0]);
    EXPECT_EQ(holder->flag(), TRUE);
    EXPECT_EQ(holder->number(), -7);
    EXPECT_EQ(holder->extra(), 300);
    const ATTRIB_GEN_NAME* attribute = named(holder, "r");
    ASSERT_NE(attribute, nullptr);
    ASSERT_TRUE(is_ATTRIB_GEN_REAL(attribute));
    EXPECT_EQ(static_cast<const ATTRIB_GEN_REAL*>(attribute)->value(), 1.0);
    // Saved again, it is layout 2.
    EXPECT_EQ(save_binary(restored)[8], '\x02');
    delete_all(restored);
}

// --- Damaged and hostile files --------------------------------------------------------------

bool names_a_byte(const std::string& message) {
    // Only the word and the space after it are looked for. The exact offset and place are checked
    // where they are known in advance, in HostileFilesFailWithTheirErrorAndPlace.
    return message.find("byte ") != std::string::npos;
}

// A small file holding every kind of value: topology (with a chain written twice), a named
// string, a point's reals, a collection's settings and the holder's logical and longs.
std::string sweep_file() {
    BODY* body = new BODY();
    FACE* face = new FACE(body);
    EDGE* edge = new EDGE(face);
    new EDGE(face);  // whose chain is the first edge's
    api_add_generic_named_attribute(edge, "note", "x # y");
    // The coordinates cover both forms of a real: 1 is written as an integral varint, while 2.5
    // and minus zero take 8 bytes each.
    APOINT* point = new APOINT(KEPposition(1, 2.5, -0.0));
    point->add_owner(face);
    KEPCOLLECTION* collection = new KEPCOLLECTION(edge);
    BINARY_TEST_HOLDER* extra = new BINARY_TEST_HOLDER(TRUE, -7);
    extra->set_extra(300);
    ENTITY_LIST top;
    // The casts give the braced list one element type. With four different pointer types the
    // compiler could not deduce it.
    for (ENTITY* e : {static_cast<ENTITY*>(body), static_cast<ENTITY*>(point),
                      static_cast<ENTITY*>(collection), static_cast<ENTITY*>(extra)})
        top.add(e);
    const std::string bytes = save_binary(top);
    // The bytes are a copy that no longer depends on the entities, so the model can go before the
    // function returns.
    delete_all(top);
    return bytes;
}

// The pieces of a hand-made file in either layout.
struct layout_pieces {
    // The helpers below choose the encoding by this number. Identifiers, plain varints, fixed
    // 32-bit fields and the end marker are taken from bin directly, as both layouts write them
    // alike.
    int layout;

    std::string integer(long value) const {
        return layout == 1 ? bin::layout1::integer(value) : bin::layout2::integer(value);
    }
    std::string real(double value) const {
        return layout == 1 ? bin::layout1::real(value) : bin::layout2::real(value);
    }
    std::string str(const std::string& text) const {
        return layout == 1 ? bin::layout1::str(text) : bin::layout2::str(text);
    }
    std::string ref(long index) const {
        return layout == 1 ? bin::layout1::ref(index) : bin::layout2::ref(index);
    }
    std::string header(std::uint32_t entities, std::uint32_t top) const {
        return layout == 1 ? bin::layout1::header(3500, entities, top, "hostile", "r", "d")
                           : bin::layout2::header(3500, entities, top, "hostile", "r", "d");
    }
    std::string record(long index, const std::string& values) const {
        // Layout 1 stores the index in the record. In layout 2 a record's index follows from its
        // position in the file, so the argument has no effect there and callers must keep the
        // order right themselves.
        return layout == 1 ? bin::layout1::record(index, values) : bin::layout2::record(values);
    }
    // A record's length and, in layout 1, its index, for records of less than 128 bytes.
    std::size_t record_head() const { return layout == 1 ? 5 : 1; }
    // The length, a one-letter identifier and a null reference in layout 1; the length, a chain
    // number and a null reference in layout 2.
    std::size_t smallest_record() const { return layout == 1 ? 11 : 4; }
};

// A body listing a face that lists an edge, which carries a named string: the files below are
// this one with one thing changed.
struct hostile_pieces {
    explicit hostile_pieces(int layout) : w{layout} {}

    // This has to stay the first member. The initializers below call it, and members are
    // initialized in the order of their declaration.
    layout_pieces w;
    std::string head = w.header(4, 1);
    // The values are the first attribute (null), the number of faces and a reference to record 1.
    // In layout 2 each of the four chains appears once in this file, so spelling it out is the
    // right form, and body, face, edge and note get the chain numbers 0 to 3.
    std::string body = bin::ident("body", 1) + w.ref(-1) + w.integer(1) + w.ref(1);
    std::string face = bin::ident("face", 1) + w.ref(-1) + w.ref(0) + w.integer(1) + w.ref(2);
    std::string edge_ident = bin::ident("edge", 1);
    std::string edge = edge_ident + w.ref(3) + w.ref(1);
    std::string note_chain =
        bin::ident("string_attrib", 3) + bin::ident("name_attrib", 2) + bin::ident("attrib", 1);
    // First attribute, next and previous are null, and the owner is $2, the edge. These are the
    // fields read at the plain attribute level, so an unknown attribute class can reuse them as
    // they are.
    std::string note_refs = w.ref(-1) + w.ref(-1) + w.ref(-1) + w.ref(2);
    std::string note = note_chain + note_refs + w.str("note") + w.str("x");

    std::string records(const std::string& r0, const std::string& r1, const std::string& r2,
                        const std::string& r3) const {
        return w.record(0, r0) + w.record(1, r1) + w.record(2, r2) + w.record(3, r3);
    }
    std::string file() const { return head + records(body, face, edge, note) + bin::footer; }
    // Where record r starts in file(), and where its values start.
    std::size_t record_at(int r) const {
        // The offset is the sum of the whole records before r. In layout 2 the body has 11 bytes
        // of values and the face 13, each with one byte of length, so the edge's record starts 12
        // + 14 = 26 bytes after the header.
        const std::string* values[] = {&body, &face, &edge, &note};
        std::size_t at = head.size();
        for (int i = 0; i < r; ++i)
            at += w.record(i, *values[i]).size();
        return at;
    }
    std::size_t values_at(int r) const { return record_at(r) + w.record_head(); }
    // The edge's reference to its face.
    std::size_t edge_second_ref_at() const { return values_at(2) + edge_ident.size() + 2; }

    // The file with one record replaced.
    std::string with_body(const std::string& other) const {
        // What stands before the replaced record is unchanged, so record_at and values_at remain
        // valid up to and including that record. The records after it may shift.
        return head + records(other, face, edge, note) + bin::footer;
    }
    std::string with_edge(const std::string& other) const {
        return head + records(body, face, other, note) + bin::footer;
    }
    std::string with_note(const std::string& other) const {
        return head + records(body, face, edge, other) + bin::footer;
    }
};

class FileBinaryLayoutTest : public FileBinaryTest, public ::testing::WithParamInterface<int> {};

std::string layout_name(const ::testing::TestParamInfo<int>& info) {
    return "Layout" + std::to_string(info.param);
}

TEST_P(FileBinaryLayoutTest, EveryTruncationFailsAndSaysWhere) {
    // Saving would give layout 2, so the layout 1 sweep starts from a hand-made file. The layout 2
    // sweep uses a real save, with more kinds of value in it.
    const std::string base = GetParam() == 1 ? hostile_pieces(1).file() : sweep_file();
    caller_model caller(FALSE);
    // The whole file must restore first. Otherwise the failures below could come from the base
    // itself and would prove nothing about truncation.
    ASSERT_TRUE(caller.restore(base).ok());
    // The loop stops one short of the full size, since the full file is the good one. Length 0 is
    // included, so an empty file must also name a byte.
    for (std::size_t length = 0; length < base.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        const outcome result = caller.restore(base.substr(0, length));
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(names_a_byte(result.error_message())) << result.error_message();
    }
}

// Each byte replaced by values that matter to the form: zero, the smallest tag, the reference
// and chain tags, the largest one-byte varint, a varint continuation (and the smallest one-byte
// integer), all bits. Whatever comes of it, the restore succeeds or fails with an error that
// says where.
TEST_P(FileBinaryLayoutTest, EveryByteFlipSucceedsOrFailsCleanly) {
    const std::string base = GetParam() == 1 ? hostile_pieces(1).file() : sweep_file();
    const unsigned char replacements[] = {0x00, 0x01, 0x05, 0x07, 0x7F, 0x80, 0xFF};
    caller_model caller(FALSE);
    for (std::size_t at = 0; at < base.size(); ++at) {
        for (const unsigned char replacement : replacements) {
            // Putting back the byte that is already there would only restore the good file again.
            if (static_cast<unsigned char>(base[at]) == replacement)
                continue;
            std::string bytes = base;
            bytes[at] = static_cast<char>(replacement);
            SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(replacement));
            const outcome result = caller.restore(bytes);
            // Success is allowed, because some changes give another valid file, such as a
            // different letter in a string. Only the error message is held to a rule.
            if (!result.ok()) {
                const std::string message = result.error_message();
                EXPECT_TRUE(names_a_byte(message) || message.find("record ") != std::string::npos)
                    << message;
            }
        }
    }
}

struct hostile_case {
    std::string name;
    std::string bytes;
    int error;
    std::string message;  // a fragment of the error message
    std::string where;    // the place it must name
};

std::string at(std::size_t byte, const std::string& place) {
    // HostileFilesFailWithTheirErrorAndPlace looks for this text followed by a colon, so "record
    // 2" cannot be satisfied by "record 20".
    return "byte " + std::to_string(byte) + ", " + place;
}

// What both layouts refuse alike.
std::vector<hostile_case> hostile_cases(int layout) {
    const hostile_pieces p(layout);
    const layout_pieces& w = p.w;
    const std::string base = p.file();
    const std::size_t size = base.size();
    const std::string records = p.records(p.body, p.face, p.edge, p.note);
    // The head with one of its fixed fields (at `offset`) replaced.
    auto head_with = [&](std::size_t offset, const std::string& field) {
        // The field overwrites as many bytes as it has, so the header keeps its length and later
        // offsets still hold. The fixed fields are the layout at 8, the version at 9, the entity
        // count at 13 and the top-level count at 17, with the strings starting at 21.
        std::string head = p.head;
        head.replace(offset, field.size(), field);
        return head + records + bin::footer;
    };
    const std::string body_start = bin::ident("body", 1) + w.ref(-1);
    const std::size_t body_count_at = p.values_at(0) + body_start.size();
    // The edge record framed with a length one short of its values.
    std::string short_edge = w.record(2, p.edge);
    // The length's low byte comes first in both layouts, and the record is short enough for that
    // byte to carry it, so lowering it by one shortens the frame by one. The last reference then
    // has its tag inside the record and its number outside, with 0 bytes left.
    short_edge[0] = static_cast<char>(short_edge[0] - 1);
    // A face count of one more than the rest of the record can hold: it holds one reference.
    const long face_count = layout == 1 ? 2 : 3;
    const std::string zero = w.integer(0);

    // Each case breaks one rule, so that the check it aims at is the one that answers. The header
    // string case sets both counts to 0, because in layout 2 only 14 bytes follow its count field,
    // too few for 4 records of 4 bytes. Layout 0 is passed as std::string(1, '\0') since a literal
    // would convert to an empty string, and "a\0b"s keeps its zero for the same reason. In the
    // 64-bit case nine bytes carry 63 bits, so a tenth byte of 02 sets bit 64.
    return {
        // Header.
        {"empty file", "", VEXO_ERR_FILE_MAGIC, "does not start with \"VEXOBIN\\0\"",
         at(0, "header")},
        {"wrong magic", "VEXOBIT" + base.substr(7), VEXO_ERR_FILE_MAGIC, "does not start with",
         at(0, "header")},
        {"magic without its zero", "VEXOBIN " + base.substr(8), VEXO_ERR_FILE_MAGIC,
         "does not start with", at(0, "header")},
        {"text file read as binary", "VEXO TEXT 3500 0 0\n @0  @0  @0 \nEnd-of-VEXO-data\n",
         VEXO_ERR_FILE_MAGIC, "does not start with \"VEXOBIN\\0\"", at(0, "header")},
        {"unknown layout", head_with(8, "\x03"), VEXO_ERR_FILE_VERSION, "binary layout 3 ",
         at(8, "header")},
        {"layout 0", head_with(8, std::string(1, '\0')), VEXO_ERR_FILE_VERSION, "binary layout 0 ",
         at(8, "header")},
        {"newer version", head_with(9, bin::u32(3501)), VEXO_ERR_FILE_VERSION, "version 3501 ",
         at(9, "header")},
        {"too old a version", head_with(9, bin::u32(99)), VEXO_ERR_FILE_VERSION, "version 99 ",
         at(9, "header")},
        {"version with the top bit set", head_with(9, bin::u32(0x80000DAC)), VEXO_ERR_FILE_VERSION,
         "version 2147487148 ", at(9, "header")},
        {"absurd entity count", head_with(13, bin::u32(0xFFFFFFFF)), VEXO_ERR_FILE_COUNT,
         "entity count 4294967295 cannot fit", at(13, "header")},
        // What follows the count field, in smallest records, bounds it.
        {"entity count one more than the file could hold",
         head_with(13, bin::u32(static_cast<std::uint32_t>((size - 17) / w.smallest_record() + 1))),
         VEXO_ERR_FILE_COUNT, "cannot fit in the file", at(13, "header")},
        {"top-level count beyond the entity count", head_with(17, bin::u32(5)), VEXO_ERR_FILE_COUNT,
         "top-level count 5 ", at(17, "header")},
        {"header string past the end of the file",
         p.head.substr(0, 13) + bin::u32(0) + bin::u32(0) + '\x03' + bin::varint(1000) + "hostile",
         VEXO_ERR_FILE_TRUNCATED, "reading a string of 1000 bytes (7 bytes left)",
         at(21, "header")},
        // Record framing.
        {"record length one short of its values",
         p.head + w.record(0, p.body) + w.record(1, p.face) + short_edge + w.record(3, p.note) +
             bin::footer,
         VEXO_ERR_FILE_TRUNCATED, "a reference runs past the end of the record (0 bytes left)",
         at(p.edge_second_ref_at(), "record 2")},
        {"record ending before a value", p.with_edge(p.edge_ident + w.ref(3)),
         VEXO_ERR_FILE_MALFORMED, "expected a reference, found the end of the record",
         at(p.edge_second_ref_at(), "record 2")},
        {"record holding more than its class reads", p.with_edge(p.edge + zero),
         VEXO_ERR_FILE_RECORD,
         "holds more than its class reads (" + std::to_string(zero.size()) + " byte",
         at(p.edge_second_ref_at() + 2, "record 2")},
        // Values.
        {"real where a reference belongs", p.with_edge(p.edge_ident + w.ref(3) + w.real(1)),
         VEXO_ERR_FILE_MALFORMED, "expected a reference, found a real",
         at(p.edge_second_ref_at(), "record 2")},
        {"unknown tag", p.with_edge(p.edge_ident + w.ref(3) + "\x2A\x02"), VEXO_ERR_FILE_MALFORMED,
         "expected a reference, found an unknown tag 0x2a", at(p.edge_second_ref_at(), "record 2")},
        {"string length past the record",
         p.with_note(p.note_chain + p.note_refs + w.str("note") + '\x03' + bin::varint(200) + "x"),
         VEXO_ERR_FILE_TRUNCATED,
         "a string of 200 bytes runs past the end of the record (1 byte left)",
         at(p.values_at(3) + p.note_chain.size() + p.note_refs.size() + w.str("note").size(),
            "record 3")},
        {"string holding a NUL",
         p.with_note(p.note_chain + p.note_refs + w.str("note") + w.str("a\0b"s)),
         VEXO_ERR_FILE_MALFORMED, "a string holds a NUL byte",
         at(p.values_at(3) + p.note_chain.size() + p.note_refs.size() + w.str("note").size(),
            "record 3")},
        {"reference out of range", p.with_edge(p.edge_ident + w.ref(3) + w.ref(99)),
         VEXO_ERR_FILE_REFERENCE, "reference $99 outside the file's 4 entities",
         at(p.edge_second_ref_at(), "record 2")},
        {"entity count short of the records", head_with(13, bin::u32(3)), VEXO_ERR_FILE_REFERENCE,
         "reference $3 outside the file's 3 entities",
         at(p.values_at(2) + p.edge_ident.size(), "record 2")},
        {"integer over 64 bits",
         p.with_body(body_start + "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02" + w.ref(1)),
         VEXO_ERR_FILE_MALFORMED, "an integer holds more than 64 bits",
         at(body_count_at, "record 0")},
        {"integer varint not in its shortest form",
         p.with_body(body_start + "\x01\x82" + '\0' + w.ref(1)), VEXO_ERR_FILE_MALFORMED,
         "an integer is not in its shortest form", at(body_count_at, "record 0")},
        // Counts: the bytes left in the record, not in the file, bound them.
        {"absurd face count", p.with_body(body_start + w.integer(1000000) + w.ref(1)),
         VEXO_ERR_FILE_COUNT, "count 1000000 cannot fit", at(body_count_at, "record 0")},
        {"face count one more than the record holds",
         p.with_body(body_start + w.integer(face_count) + w.ref(1)), VEXO_ERR_FILE_COUNT,
         "count " + std::to_string(face_count) + " cannot fit", at(body_count_at, "record 0")},
        {"count past the range of int", p.with_body(body_start + w.integer(1L << 40) + w.ref(1)),
         VEXO_ERR_FILE_MALFORMED, "integer 1099511627776 out of range",
         at(body_count_at, "record 0")},
        // Identifiers.
        {"identifier without a name", p.with_edge(bin::ident("", 1) + w.ref(3) + w.ref(1)),
         VEXO_ERR_FILE_MALFORMED, "a class identifier without a name",
         at(p.values_at(2), "record 2")},
        {"identifier at level 0", p.with_edge(bin::ident("edge", 0) + w.ref(3) + w.ref(1)),
         VEXO_ERR_FILE_MALFORMED, "'edge:0' where a level of 1 or more was expected",
         at(p.values_at(2), "record 2")},
        {"level chain skipping a level",
         p.with_note(bin::ident("string_attrib", 3) + bin::ident("attrib", 1) + p.note_refs +
                     w.str("note") + w.str("x")),
         VEXO_ERR_FILE_MALFORMED, "'attrib:1' where level 2 was expected",
         at(p.values_at(3) + bin::ident("string_attrib", 3).size(), "record 3")},
        {"level chain never reaching 1", p.with_edge(bin::ident("edge", 2) + w.ref(3) + w.ref(1)),
         VEXO_ERR_FILE_MALFORMED, "expected a class identifier, found a reference",
         at(p.values_at(2) + p.edge_ident.size(), "record 2")},
        {"identifier longer than its record",
         p.with_edge('\x06' + bin::varint(200) + "edge" + '\x01' + w.ref(3) + w.ref(1)),
         VEXO_ERR_FILE_TRUNCATED, "a class identifier of 200 bytes runs past the end of the record",
         at(p.values_at(2), "record 2")},
        // End marker.
        {"end marker missing", base.substr(0, size - 8), VEXO_ERR_FILE_TRUNCATED,
         "unexpected end of file reading the end marker", at(size - 8, "end marker")},
        {"end marker damaged", base.substr(0, size - 1) + '\x01', VEXO_ERR_FILE_RECORD,
         "expected the end marker", at(size - 8, "end marker")},
        {"bytes after the end marker", base + '\0', VEXO_ERR_FILE_RECORD,
         "data follows the end marker", at(size, "end marker")},
    };
}

// What only layout 1 has: u32 record lengths, record indices, zigzagged references, the
// logical's payload byte; and the tags layout 2 added are unknown in it.
std::vector<hostile_case> layout1_cases() {
    namespace l1 = bin::layout1;
    const hostile_pieces p(1);
    const std::string one_entity_head = l1::header(3500, 1, 1, "hostile", "r", "d");
    const std::string holder_start = bin::ident("binary_test_holder", 1) + l1::ref(-1);
    // The 5 is a layout 1 record head: four bytes of length and one of index. A layout 1 logical
    // takes two bytes, tag and payload, which is why the integer after it is expected at this
    // offset plus 2.
    const std::size_t holder_logical_at = one_entity_head.size() + 5 + holder_start.size();
    // An index problem is reported at the record's start plus 4, just past the length. For the
    // tags that belong to layout 2, the expected error is "unknown tag", so a layout 1 file cannot
    // mix in the shorter forms.
    return {
        {"record length past the end of the file",
         p.head + l1::record(0, p.body) + l1::record(1, p.face) + l1::record(2, p.edge) +
             bin::u32(1000) + bin::varint(3) + p.note + bin::footer,
         VEXO_ERR_FILE_TRUNCATED, "the record's length 1000 runs past the end of the file",
         at(p.record_at(3), "record 3")},
        {"file ending inside a record's length", one_entity_head + "\x0E", VEXO_ERR_FILE_TRUNCATED,
         "unexpected end of file reading the record's length (1 byte left)",
         at(one_entity_head.size(), "record 0")},
        {"record out of sequence",
         p.head + l1::record(0, p.body) + l1::record(7, p.face) + l1::record(2, p.edge) +
             l1::record(3, p.note) + bin::footer,
         VEXO_ERR_FILE_RECORD, "expected record 1, found record 7",
         at(p.record_at(1) + 4, "record 1")},
        {"negative reference other than -1", p.with_edge(p.edge_ident + l1::ref(3) + l1::ref(-2)),
         VEXO_ERR_FILE_REFERENCE, "reference $-2 outside", at(p.edge_second_ref_at(), "record 2")},
        {"logical neither 0 nor 1",
         one_entity_head + l1::record(0, holder_start + l1::logical(7) + l1::integer(5)) +
             bin::footer,
         VEXO_ERR_FILE_MALFORMED, "expected a logical 0 or 1, found 7",
         at(holder_logical_at, "record 0")},
        {"one-byte integer of layout 2",
         one_entity_head + l1::record(0, holder_start + l1::logical(1) + "\x8A") + bin::footer,
         VEXO_ERR_FILE_MALFORMED, "expected an integer, found an unknown tag 0x8a",
         at(holder_logical_at + 2, "record 0")},
        {"null reference of layout 2", p.with_edge(p.edge_ident + l1::ref(3) + "\x09"),
         VEXO_ERR_FILE_MALFORMED, "expected a reference, found an unknown tag 0x09",
         at(p.edge_second_ref_at(), "record 2")},
        {"chain number of layout 2", p.with_edge("\x07" + bin::varint(0) + l1::ref(3) + l1::ref(1)),
         VEXO_ERR_FILE_MALFORMED, "expected a class identifier, found an unknown tag 0x07",
         at(p.values_at(2), "record 2")},
    };
}

// What only layout 2 has: varint record lengths, numbered chains, one form for each value.
std::vector<hostile_case> layout2_cases() {
    namespace l2 = bin::layout2;
    const hostile_pieces p(2);
    const std::string one_entity_head = l2::header(3500, 1, 1, "hostile", "r", "d");
    const std::string holder_start = bin::ident("binary_test_holder", 1) + l2::ref(-1);
    // In layout 2 the record's head is the single length byte, as long as the record stays below
    // 128 bytes, and this one does.
    const std::size_t holder_logical_at = one_entity_head.size() + 1 + holder_start.size();
    auto holder_file = [&](const std::string& values) {
        return one_entity_head + l2::record(holder_start + values) + bin::footer;
    };
    const std::string body_start = bin::ident("body", 1) + l2::ref(-1);
    const std::size_t body_count_at = p.values_at(0) + body_start.size();
    const std::size_t note_name_at = p.values_at(3) + p.note_chain.size() + p.note_refs.size();
    // The note as a named real holding `value`.
    const std::string real_start = bin::ident("real_attrib", 3) + bin::ident("name_attrib", 2) +
                                   bin::ident("attrib", 1) + p.note_refs + l2::str("r");
    const std::size_t real_at = p.values_at(3) + real_start.size();
    auto with_real = [&](const std::string& value) {
        // Only the last record changes, so its length has no influence on real_at, which is
        // measured from the start of that record.
        return p.head + p.records(p.body, p.face, p.edge, real_start + value) + bin::footer;
    };
    auto with_name = [&](const std::string& name) {
        return p.head +
               p.records(p.body, p.face, p.edge, p.note_chain + p.note_refs + name + l2::str("x")) +
               bin::footer;
    };
    // Chains count from 0 in order of appearance. When the edge's record is read, body and face
    // have numbers 0 and 1, so 2 is not yet defined, and spelling out face again repeats chain 1.
    // The shortest-form cases each use a value the writer has a shorter byte sequence for: 01 02
    // is the integer 1, which is written 82, and 03 00 is the empty string, written 0A. For 2^48
    // it is the varint that is refused, as it needs 8 bytes itself.
    return {
        // Record framing.
        {"record length past the end of the file",
         p.head + l2::record(p.body) + l2::record(p.face) + l2::record(p.edge) + bin::varint(1000) +
             p.note + bin::footer,
         VEXO_ERR_FILE_TRUNCATED, "the record's length 1000 runs past the end of the file",
         at(p.record_at(3), "record 3")},
        {"file ending inside a record's length", one_entity_head + "\x8E", VEXO_ERR_FILE_TRUNCATED,
         "unexpected end of file reading the record's length (0 bytes left)",
         at(one_entity_head.size(), "record 0")},
        {"record length not in its shortest form",
         p.head + "\x8D" + '\0' + p.body + l2::record(p.face) + l2::record(p.edge) +
             l2::record(p.note) + bin::footer,
         VEXO_ERR_FILE_MALFORMED, "the record's length is not in its shortest form",
         at(p.record_at(0), "record 0")},
        // Chains.
        {"chain number before any chain is defined",
         p.with_body(l2::chain(0) + l2::ref(-1) + l2::integer(1) + l2::ref(1)),
         VEXO_ERR_FILE_MALFORMED, "chain number 0 is not defined yet (0 are)",
         at(p.values_at(0), "record 0")},
        {"chain number past the chains defined",
         p.with_edge(l2::chain(2) + l2::ref(3) + l2::ref(1)), VEXO_ERR_FILE_MALFORMED,
         "chain number 2 is not defined yet (2 are)", at(p.values_at(2), "record 2")},
        {"chain number over 64 bits",
         p.with_edge("\x07\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02" + l2::ref(3) + l2::ref(1)),
         VEXO_ERR_FILE_MALFORMED, "a chain number holds more than 64 bits",
         at(p.values_at(2), "record 2")},
        {"chain written out again", p.with_edge(bin::ident("face", 1) + l2::ref(3) + l2::ref(1)),
         VEXO_ERR_FILE_MALFORMED, "chain 1 written out again", at(p.values_at(2), "record 2")},
        {"chain number inside a written chain",
         p.with_edge(bin::ident("gizmo", 2) + l2::chain(0) + l2::ref(3) + l2::ref(1)),
         VEXO_ERR_FILE_MALFORMED, "a chain number inside a written chain",
         at(p.values_at(2) + bin::ident("gizmo", 2).size(), "record 2")},
        // Values of layout 1 that layout 2 writes shorter.
        {"integer of 7 bits in the long form", p.with_body(body_start + "\x01\x02" + l2::ref(1)),
         VEXO_ERR_FILE_MALFORMED, "an integer is not in its shortest form",
         at(body_count_at, "record 0")},
        {"integral real in 8 bytes", with_real(bin::layout1::real(25)), VEXO_ERR_FILE_MALFORMED,
         "a real is not in its shortest form", at(real_at, "record 3")},
        {"integral real in an 8-byte varint",
         with_real('\x08' + bin::varint(std::uint64_t(1) << 49)), VEXO_ERR_FILE_MALFORMED,
         "a real is not in its shortest form", at(real_at, "record 3")},
        {"empty string with its length", with_name("\x03" + bin::varint(0)),
         VEXO_ERR_FILE_MALFORMED, "a string is not in its shortest form",
         at(note_name_at, "record 3")},
        {"logical with its payload byte", holder_file(bin::layout1::logical(1) + l2::integer(5)),
         VEXO_ERR_FILE_MALFORMED, "a logical is not in its shortest form",
         at(holder_logical_at, "record 0")},
        {"reference past 2^63 - 1",
         p.with_edge(p.edge_ident + l2::ref(3) + "\x05" + bin::varint(std::uint64_t(1) << 63)),
         VEXO_ERR_FILE_REFERENCE, "reference 9223372036854775808 past 2^63 - 1",
         at(p.edge_second_ref_at(), "record 2")},
        {"unknown tag after the layout's last", p.with_edge(p.edge_ident + l2::ref(3) + "\x0D"),
         VEXO_ERR_FILE_MALFORMED, "expected a reference, found an unknown tag 0x0d",
         at(p.edge_second_ref_at(), "record 2")},
    };
}

TEST_P(FileBinaryLayoutTest, HostileFilesFailWithTheirErrorAndPlace) {
    caller_model caller(FALSE);
    // The unchanged file has to restore, so that a failure below is due to the one thing the case
    // changed.
    ASSERT_TRUE(caller.restore(hostile_pieces(GetParam()).file()).ok());
    std::vector<hostile_case> cases = hostile_cases(GetParam());
    // The conditional gives a temporary vector that lives until the loop ends, so its cases can be
    // moved out of it.
    for (hostile_case& c : GetParam() == 1 ? layout1_cases() : layout2_cases())
        cases.push_back(std::move(c));
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.name);
        const outcome result = caller.restore(c.bytes);
        if (result.ok()) {
            // The error fields mean nothing after a success, so the case is reported and skipped.
            // An ASSERT here would leave the test and hide the results of the remaining cases.
            ADD_FAILURE() << "the hostile file restored";
            continue;
        }
        EXPECT_EQ(result.error_number(), c.error) << result.error_message();
        const std::string message = result.error_message();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find(c.where + ":"), std::string::npos) << message;
    }
}

// An unknown class is read as its nearest known ancestor; the record's length tells where the
// rest of it ends, whatever its bytes look like.
TEST_P(FileBinaryLayoutTest, UnknownClassesAreSkippedByTheirLength) {
    const hostile_pieces p(GetParam());
    // These bytes would mislead a reader that tried to parse them. The string starts with what
    // looks like a reference, and the last two bytes look like an identifier whose length goes on
    // past the record. Only the record's length can get the reader over them.
    const std::string skipped = p.w.str("\x05\x01 #") + p.w.real(2.5) + "\x06\xFF";
    struct read_on_case {
        const char* name;
        std::string note;
        const char* warning;
        int identity;
    };
    // Before the skipped bytes, each note holds just what its known ancestor reads: the four
    // references for attrib, and the name as well for name_attrib. The levels still count down to
    // 1, as an unknown name does not excuse a broken chain.
    const read_on_case cases[] = {
        {"unknown attribute class",
         bin::ident("gizmo", 2) + bin::ident("attrib", 1) + p.note_refs + skipped,
         "record 3: class gizmo-attrib is not registered; read as attrib", ATTRIB_TYPE},
        {"unknown class under a known parent",
         bin::ident("gizmo", 3) + bin::ident("name_attrib", 2) + bin::ident("attrib", 1) +
             p.note_refs + p.w.str("note") + skipped,
         "record 3: class gizmo-name_attrib-attrib is not registered; read as name_attrib",
         ATTRIB_GEN_NAME_TYPE},
    };
    caller_model caller(FALSE);
    for (const read_on_case& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT inside the lambda leaves only the lambda, and a callback that never ran would
        // report nothing at all. The flag makes sure that the checks took place.
        bool inspected = false;
        const outcome result = caller.restore(
            p.head + p.records(p.body, p.face, p.edge, c.note) + bin::footer,
            [&](const ENTITY_LIST& top) {
                inspected = true;
                ASSERT_EQ(top.count(), 1);
                const EDGE* edge = static_cast<const BODY*>(top[0])->face(0)->edge(0);
                ASSERT_NE(edge->attrib(), nullptr);
                EXPECT_EQ(edge->attrib()->identity(), c.identity);
                // The owner comes from the part read as the ancestor, so the link to the edge must
                // survive although the rest of the record was dropped.
                EXPECT_EQ(edge->attrib()->entity(), edge);
            });
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_TRUE(inspected);
        ASSERT_EQ(result.warnings().size(), 1u);
        EXPECT_NE(result.warnings()[0].find(c.warning), std::string::npos) << result.warnings()[0];
    }
}

// Layout 2 writes a chain out once and names it by number after that, so records of four bytes
// can each name an unknown class of a long identifier: the warning of each must not copy the
// whole chain, or a file of a megabyte would make warnings of gigabytes.
TEST_F(FileBinaryTest, AnUnknownChainNamedByNumberGivesShortWarnings) {
    namespace l2 = bin::layout2;
    constexpr long records = 200;
    // The identifier has 65536 letters. Copied in full into 200 warnings it would come to about 13
    // million bytes, while the file has little more than the one copy and 199 records of 4 bytes.
    const std::string long_id(1 << 16, 'g');
    std::string body = l2::record(bin::ident(long_id, 1) + l2::ref(-1));
    for (long i = 1; i < records; ++i)
        body += l2::record(l2::chain(0) + l2::ref(-1));
    // The entity count and the top-level count are the same, so the callback can expect each of
    // the 200 records in the list.
    const std::string bytes =
        l2::header(3500, records, records, "hostile", "r", "d") + body + bin::footer;
    caller_model caller(FALSE);
    const outcome result = caller.restore(
        bytes, [](const ENTITY_LIST& top) { EXPECT_EQ(top.count(), static_cast<int>(records)); });
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_EQ(result.warnings().size(), static_cast<std::size_t>(records));
    std::size_t total = 0;
    for (const std::string& warning : result.warnings())
        total += warning.size();
    // The file's own size is the limit. A warning for each record is still required, so they have
    // to be shortened, not left out.
    EXPECT_LT(total, bytes.size()) << "the warnings hold " << total << " bytes";
    const std::string& last = result.warnings().back();
    // rfind with position 0 can only match at the start, so this tests for a prefix. Messages are
    // cut to 80 characters to keep a failure readable.
    EXPECT_EQ(last.rfind("record 199: class ggg", 0), 0u) << last.substr(0, 80);
    EXPECT_NE(last.find("is not registered; read as"), std::string::npos) << last.substr(0, 80);
}

// A count is bounded by the values the rest of its record can hold at the layout's smallest
// value: a collection listing as many null members as its record holds restores (300 one-byte
// values in layout 2), and one more is refused before anything is allocated for it.
TEST_P(FileBinaryLayoutTest, CountsAreBoundedByTheLayoutsSmallestValue) {
    const layout_pieces w{GetParam()};
    const std::string settings = w.integer(0) + w.integer(0) + w.integer(0);
    constexpr long members = 300;
    std::string nulls;
    for (long i = 0; i < members; ++i)
        nulls += w.ref(-1);
    auto collection_file = [&](long count) {
        // The count alone differs between the two files. 300 and 301 have zigzags 600 and 602,
        // which take two varint bytes each, so the record's length and the bytes after the count
        // are the same. These are 300 bytes of nulls in layout 2 and 600 in layout 1, and both
        // hold exactly 300 smallest values.
        return w.header(1, 1) +
               w.record(0, bin::ident("collection", 1) + w.ref(-1) + settings + w.integer(count) +
                               nulls) +
               bin::footer;
    };
    caller_model caller(FALSE);
    const outcome fits = caller.restore(collection_file(members));
    EXPECT_TRUE(fits.ok()) << fits.error_message();
    const outcome lies = caller.restore(collection_file(members + 1));
    EXPECT_EQ(lies.error_number(), VEXO_ERR_FILE_COUNT) << lies.error_message();
    EXPECT_NE(std::string(lies.error_message()).find("count 301 cannot fit"), std::string::npos)
        << lies.error_message();
}

INSTANTIATE_TEST_SUITE_P(Layouts, FileBinaryLayoutTest, ::testing::Values(1, 2), layout_name);

// A restore reads the form it is asked for only.
TEST_F(FileBinaryTest, EachFormIsRefusedWhereTheOtherIsAsked) {
    BODY* body = new BODY();
    new FACE(body);
    ENTITY_LIST top;
    top.add(body);
    struct mismatch_case {
        logical saved_as;
        const char* message;
    };
    for (const mismatch_case& c : {mismatch_case{TRUE, "does not start with \"VEXOBIN\\0\""},
                                   mismatch_case{FALSE, "does not start with \"VEXO TEXT\""}}) {
        SCOPED_TRACE(c.saved_as ? "text read as binary" : "binary read as text");
        const std::string bytes = save_to_bytes(top, c.saved_as);
        // The form asked for is the opposite of the one saved.
        caller_model caller(c.saved_as ? FALSE : TRUE);
        const outcome result = caller.restore(bytes);
        EXPECT_EQ(result.error_number(), VEXO_ERR_FILE_MAGIC);
        EXPECT_NE(std::string(result.error_message()).find(c.message), std::string::npos)
            << result.error_message();
        // The same bytes restore when asked for in their own form, so the refusal above is due to
        // the form and not to the content.
        caller_model matching(c.saved_as);
        EXPECT_TRUE(matching.restore(bytes).ok());
    }
    delete_all(top);
}

// A string's bytes are decoded where they lie in the file: a wide string that ends inside a
// sequence must end there, though the next record's length byte could continue the sequence.
TEST_F(FileBinaryTest, AWideStringEndsWithItsBytes) {
    // The second record's text ends in 0xC3, the lead byte of a two-byte UTF-8 sequence. The
    // 100-letter name in the third record brings its length to between 128 and 191, and the first
    // byte of such a length has the bits 10xxxxxx, just like a UTF-8 continuation byte.
    const std::string bytes = bin::from_text(hand_made_file(
        1, {"body:1 $1 0", "wstring_attrib:3 name_attrib:2 attrib:1 $-1 $2 $-1 $0 @1 w @2 a\xc3",
            "integer_attrib:3 name_attrib:2 attrib:1 $-1 $-1 $1 $0 @100 " + std::string(100, 'n') +
                " 1"}));
    const std::size_t text_at = bytes.find("a\xc3");
    ASSERT_NE(text_at, std::string::npos);
    // The text is two bytes long and is the last value of its record, so the byte at text_at + 2
    // is the first of the next record's length.
    const auto next_byte = static_cast<unsigned char>(bytes[text_at + 2]);
    // If a change to the format or to the names makes this byte something else, the test would
    // pass without testing anything, so the condition is asserted.
    ASSERT_EQ(next_byte & 0xC0, 0x80) << "the next byte must be able to continue the sequence";
    ENTITY_LIST top;
    const outcome result = restore_from_bytes(bytes, FALSE, top);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_EQ(result.warnings().size(), 1u);
    EXPECT_NE(result.warnings()[0].find("1 invalid UTF-8 sequence,"), std::string::npos)
        << result.warnings()[0];
    const auto* value = static_cast<const ATTRIB_GEN_WSTRING*>(named(top[0], "w"));
    ASSERT_NE(value, nullptr);
    // The unfinished sequence becomes one replacement character. Reading on into the next record
    // would have joined 0xC3 with the length byte into a valid letter, with no warning.
    EXPECT_EQ(std::wstring(value->value()), L"a\uFFFD");
    delete_all(top);
}

}  // namespace
