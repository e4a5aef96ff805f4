// Restoring files that are damaged, truncated or inconsistent: an error outcome that says where,
// or a warning where the kernel reads on; never a crash, a leak or a change to the caller's model.

#include <functional>
#include <string>

#include "sample_models.hxx"
#include "test_support.hxx"

namespace {

class FileBadInputTest : public LeakCheckedTest {
  protected:
    // The first string stands in the header as "@9 bad input", nine bytes long, and one of the
    // header cases damages just that text.
    ScopedFileInfo header_{"bad input", "Mon Jan 01 00:00:00 2024"};
};

// The valid file every case damages. Its records, one a line (line = record + 3):
//   -0 body:1 $-1 1 $5 #                       B, lists face F
//   -1 body:1 $-1 0 #                          B2, empty
//   -2 collection:1 $-1 0 0 0 1 $6 #           C, member E
//   -3 point:1 $7 1 2 3 1 1 $5 #               P, used once, owner F, attribute pa
//   -4 face:1 $-1 $-1 0 #                      F2, in no body
//   -5 face:1 $-1 $0 1 $6 #                    F, in B, lists edge E
//   -6 edge:1 $8 $5 #                          E
//   -7 integer_attrib:3 ... $3 @2 pa 7 #       on P
//   -8 string_attrib:3 ... $6 @4 note @5 x # y #  on E
//   -9 collection_member:2 attrib:1 $-1 $-1 $8 $6 $2 #  E's link to C
std::string base_file() {
    BODY* body = new BODY();
    FACE* face = new FACE(body);
    EDGE* edge = new EDGE(face);
    // The value contains the '#' that ends a record, so a reader has to go by the length, 5 bytes,
    // and not search for the marker.
    api_add_generic_named_attribute(edge, "note", "x # y");
    APOINT* point = new APOINT(KEPposition(1, 2, 3));
    point->add_owner(face);
    api_add_generic_named_attribute(point, "pa", 7);
    KEPCOLLECTION* collection = new KEPCOLLECTION(edge);
    // This order fixes the record numbers on which the cases are built: the listed entities become
    // records 0 to 4, and what they hold or carry follows as 5 to 9. Hence the header counts 10
    // entities, 5 of them top-level. Adding or moving an entity here shifts references throughout
    // the tables below.
    ENTITY* const listed[] = {body, new BODY(), collection, point, new FACE()};
    ENTITY_LIST top;
    for (ENTITY* e : listed)
        top.add(e);
    const std::string text = save_to_text(top);
    // Only the text outlives the function; the model it was saved from is deleted first.
    delete_all(top);
    return text;
}

// The text with the one occurrence of `from` replaced by `to`.
std::string mutated(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // must return a string.
    EXPECT_NE(at, std::string::npos) << "'" << from << "' is not in the file";
    // A second occurrence would leave it open which record is damaged, and so which line the error
    // must name. The fragments in the tables are therefore long enough to occur once.
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "'" << from << "' is not unique";
    // Without this, substr would throw on npos. The unchanged text restores, so a failure is noted
    // here and the caller's expectation fails as well.
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + to + text.substr(at + from.size());
}

bool names_a_place(const std::string& message) {
    // Errors met while reading name a line, those about links between records name a record.
    // Either will do.
    return message.find("line ") != std::string::npos ||
           message.find("record ") != std::string::npos;
}

TEST_F(FileBadInputTest, TheUndamagedFileRestores) {
    const std::string base = base_file();
    caller_model caller;
    // Shows that the base is sound and gives no warning, so that failures and warnings in the
    // other tests come from the damage done to it.
    const outcome result = caller.restore(base, [](const ENTITY_LIST& restored) {
        ASSERT_EQ(restored.count(), 5);
        EXPECT_TRUE(is_BODY(restored[0]) && is_BODY(restored[1]) && is_KEPCOLLECTION(restored[2]) &&
                    is_APOINT(restored[3]) && is_FACE(restored[4]));
    });
    EXPECT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(result.warnings().empty());
}

// One damage to the base file and the failure it must lead to. The fragment in from has to occur
// exactly once, which mutated checks.
struct bad_case {
    const char* name;
    const char* from;  // replaced in the undamaged file
    const char* to;
    // Compared exactly, whereas the message and the place are only searched for in the error text.
    int error;
    const char* message;  // a fragment of the error message
    const char* where;    // the place it must name
};

const bad_case bad_cases[] = {
    // Header.
    {"wrong magic", "VEXO TEXT", "VEXO BINARY", VEXO_ERR_FILE_MAGIC, "does not start with",
     "line 1,"},
    {"magic in lower case", "VEXO TEXT", "vexo text", VEXO_ERR_FILE_MAGIC, "does not start with",
     "line 1,"},
    {"magic run into the version", "VEXO TEXT 3500", "VEXO TEXT3500", VEXO_ERR_FILE_MAGIC,
     "does not start with", "line 1,"},
    {"newer version", "VEXO TEXT 3500", "VEXO TEXT 3501", VEXO_ERR_FILE_VERSION, "version 3501",
     "line 1,"},
    {"too old a version", "VEXO TEXT 3500", "VEXO TEXT 99", VEXO_ERR_FILE_VERSION, "version 99 ",
     "line 1,"},
    {"version past the range of int", "VEXO TEXT 3500", "VEXO TEXT 4294967396",
     VEXO_ERR_FILE_VERSION, "version 4294967396", "line 1,"},
    {"malformed version", "VEXO TEXT 3500", "VEXO TEXT 35x0", VEXO_ERR_FILE_MALFORMED,
     "found '35x0'", "line 1,"},
    {"absurd entity count", "3500 10 5\n", "3500 999999999 5\n", VEXO_ERR_FILE_COUNT,
     "entity count 999999999", "line 1,"},
    {"negative entity count", "3500 10 5\n", "3500 -1 5\n", VEXO_ERR_FILE_COUNT, "entity count -1",
     "line 1,"},
    {"top-level count beyond the entity count", "3500 10 5\n", "3500 10 11\n", VEXO_ERR_FILE_COUNT,
     "top-level count 11", "line 1,"},
    {"entity count short of the records", "3500 10 5\n", "3500 9 5\n", VEXO_ERR_FILE_REFERENCE,
     "$9 outside the file's 9 entities", "line 11,"},
    {"extra value in the header", "3500 10 5\n", "3500 10 5 0\n", VEXO_ERR_FILE_MALFORMED,
     "expected the end of a line", "line 1,"},
    {"header string past the end", "@9 bad input", "@99999 bad input", VEXO_ERR_FILE_TRUNCATED,
     "string of 99999 bytes", "line 2,"},
    // Record framing and identifiers.
    {"record out of sequence", "-5 face:1", "-7 face:1", VEXO_ERR_FILE_RECORD,
     "expected record -5, found '-7'", "line 8,"},
    {"record with extra unread values", "-6 edge:1 $8 $5 #", "-6 edge:1 $8 $5 $5 #",
     VEXO_ERR_FILE_RECORD, "holds more than its class reads", "line 9,"},
    {"record missing a value", "-6 edge:1 $8 $5 #", "-6 edge:1 $8 #", VEXO_ERR_FILE_MALFORMED,
     "expected a reference, found '#'", "line 9,"},
    {"record without its end marker", "-6 edge:1 $8 $5 #\n", "-6 edge:1 $8 $5\n",
     VEXO_ERR_FILE_RECORD, "at '-7'", "line 10,"},
    {"record not ended by a line break", "-6 edge:1 $8 $5 #\n", "-6 edge:1 $8 $5 # ",
     VEXO_ERR_FILE_MALFORMED, "expected the end of a line", "line 9,"},
    {"level chain skips a level", "-8 string_attrib:3 name_attrib:2 attrib:1",
     "-8 string_attrib:3 attrib:1", VEXO_ERR_FILE_MALFORMED,
     "expected a class identifier, found 'attrib:1'", "line 11,"},
    {"identifier without a level", "-6 edge:1", "-6 edge", VEXO_ERR_FILE_MALFORMED, "found 'edge'",
     "line 9,"},
    // A reference link is kernel bookkeeping that no save writes.
    {"reference link in the file", "integer_attrib:3 name_attrib:2 attrib:1 $-1 $-1 $-1 $3 @2 pa 7",
     "reference_link:2 attrib:1 $-1 $-1 $-1 $3", VEXO_ERR_FILE_RECORD,
     "a reference link is never in a file", "line 10,"},
    {"identifier at level 0", "-6 edge:1", "-6 edge:0", VEXO_ERR_FILE_MALFORMED, "found 'edge:0'",
     "line 9,"},
    {"identifier without a name", "-6 edge:1", "-6 :1", VEXO_ERR_FILE_MALFORMED, "found ':1'",
     "line 9,"},
    {"level chain that never reaches 1", "-6 edge:1", "-6 edge:2", VEXO_ERR_FILE_MALFORMED,
     "found '$8'", "line 9,"},
    // Counts.
    {"absurd member count", "0 0 0 1 $6 #", "0 0 0 999999999 $6 #", VEXO_ERR_FILE_COUNT,
     "count 999999999", "line 5,"},
    {"absurd face count", "-0 body:1 $-1 1 $5 #", "-0 body:1 $-1 999999999 $5 #",
     VEXO_ERR_FILE_COUNT, "count 999999999", "line 3,"},
    {"negative face count", "-1 body:1 $-1 0 #", "-1 body:1 $-1 -1 #", VEXO_ERR_FILE_COUNT,
     "count -1", "line 4,"},
    {"count past the range of int", "-1 body:1 $-1 0 #", "-1 body:1 $-1 99999999999 #",
     VEXO_ERR_FILE_MALFORMED, "integer 99999999999 out of range", "line 4,"},
    // References.
    {"reference out of range", "-6 edge:1 $8 $5 #", "-6 edge:1 $8 $99 #", VEXO_ERR_FILE_REFERENCE,
     "reference $99 outside the file's 10 entities", "line 9,"},
    {"reference one past the last record", "-6 edge:1 $8 $5 #", "-6 edge:1 $8 $10 #",
     VEXO_ERR_FILE_REFERENCE, "reference $10", "line 9,"},
    {"negative reference other than -1", "-6 edge:1 $8 $5 #", "-6 edge:1 $8 $-2 #",
     VEXO_ERR_FILE_REFERENCE, "reference $-2", "line 9,"},
    {"reference without an index", "-6 edge:1 $8 $5 #", "-6 edge:1 $8 $ #", VEXO_ERR_FILE_MALFORMED,
     "expected a reference, found '$'", "line 9,"},
    // Values.
    {"malformed integer", "0 0 0 1 $6 #", "12x 0 0 1 $6 #", VEXO_ERR_FILE_MALFORMED,
     "expected an integer, found '12x'", "line 5,"},
    {"collection setting out of range", "0 0 0 1 $6 #", "0 0 7 1 $6 #", VEXO_ERR_FILE_MALFORMED,
     "collection setting 7 out of range", "line 5,"},
    {"malformed real", "$7 1 2 3 1 1 $5", "$7 1 2.5.3 3 1 1 $5", VEXO_ERR_FILE_MALFORMED,
     "expected a real, found '2.5.3'", "line 6,"},
    {"negative use count", "$7 1 2 3 1 1 $5", "$7 1 2 3 -1 1 $5", VEXO_ERR_FILE_MALFORMED,
     "a point's use count is outside 0 to 2^30", "line 6,"},
    {"real beyond the range of double", "$7 1 2 3 1 1 $5", "$7 1 1e400 3 1 1 $5",
     VEXO_ERR_FILE_MALFORMED, "found '1e400'", "line 6,"},
    {"string running past the end", "@5 x # y", "@999 x # y", VEXO_ERR_FILE_TRUNCATED,
     "string of 999 bytes", "line 11,"},
    {"string of negative length", "@5 x # y", "@-5 x # y", VEXO_ERR_FILE_MALFORMED,
     "expected a string, found '@-5'", "line 11,"},
    {"string length with a sign", "@5 x # y", "@-0 x # y", VEXO_ERR_FILE_MALFORMED,
     "expected a string, found '@-0'", "line 11,"},
    {"string length not followed by a space", "@5 x # y", "@5\tx # y", VEXO_ERR_FILE_MALFORMED,
     "before a string's bytes", "line 11,"},
    {"end marker damaged", "End-of-VEXO-data", "End-of-VEXO", VEXO_ERR_FILE_RECORD,
     "expected the end marker", "line 13,"},
    // Links between records that the kernel would never build.
    {"attribute its owner does not list", "-3 point:1 $7", "-3 point:1 $-1", VEXO_ERR_FILE_RECORD,
     "an attribute is missing from its owner's chain", "record 7:"},
    {"attribute chain that does not link back", "$-1 $9 $-1 $6 @4 note", "$-1 $9 $7 $6 @4 note",
     VEXO_ERR_FILE_RECORD, "its attribute chain is inconsistent", "record 6:"},
    {"face listed by a body but naming another", "-5 face:1 $-1 $0", "-5 face:1 $-1 $1",
     VEXO_ERR_FILE_RECORD, "a face of the body does not belong to it", "record 0:"},
    {"face listed twice", "-0 body:1 $-1 1 $5 #", "-0 body:1 $-1 2 $5 $5 #", VEXO_ERR_FILE_RECORD,
     "a face of the body does not belong to it", "record 0:"},
    {"face naming a body that does not list it", "-0 body:1 $-1 1 $5 #", "-0 body:1 $-1 0 #",
     VEXO_ERR_FILE_RECORD, "a face is missing from its body", "record 5:"},
    {"edge listed by a face but naming another", "-6 edge:1 $8 $5 #", "-6 edge:1 $8 $4 #",
     VEXO_ERR_FILE_RECORD, "an edge of the face does not belong to it", "record 5:"},
    {"edge naming a face that does not list it", "-5 face:1 $-1 $0 1 $6 #", "-5 face:1 $-1 $0 0 #",
     VEXO_ERR_FILE_RECORD, "an edge is missing from its face", "record 6:"},
    {"collection member without a link", "0 0 0 1 $6 #", "0 0 0 2 $6 $5 #", VEXO_ERR_FILE_RECORD,
     "a member of the collection has no link to it", "record 2:"},
    {"link naming a collection that lacks the member", "0 0 0 1 $6 #", "0 0 0 0 #",
     VEXO_ERR_FILE_RECORD, "names a collection that lacks the member", "record 9:"},
};

TEST_F(FileBadInputTest, DamagedFilesFailWithTheirErrorAndPlace) {
    const std::string base = base_file();
    caller_model caller;
    for (const bad_case& c : bad_cases) {
        SCOPED_TRACE(c.name);
        // A failed restore keeps the header data of the last good one.
        ENTITY_LIST none;
        // A complete file without entities, restored anew for each case so that its product id,
        // the six bytes "marker", is the last good header data before the damaged file is tried.
        ASSERT_TRUE(
            restore_from_text("VEXO TEXT 3500 0 0\n @6 marker @0  @0 \nEnd-of-VEXO-data\n", none)
                .ok());
        const outcome result = caller.restore(mutated(base, c.from, c.to));
        // Notes the failure and goes on to the next case; the checks below need an error to look
        // at.
        if (result.ok()) {
            ADD_FAILURE() << "the damaged file restored";
            continue;
        }
        EXPECT_EQ(result.error_number(), c.error) << result.error_message();
        const std::string message = result.error_message();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
        FileInfo info;
        api_get_file_info(info);
        // Many cases fail only after the header has been read. Finding "bad input" here would mean
        // that a failed restore had put its header data in place.
        EXPECT_STREQ(info.product_id(), "marker");
    }
}

// What blanks stand where a line must end, and how lines end, changes nothing that is read.
TEST_F(FileBadInputTest, BlanksBeforeLineEndsAndCarriageReturnsReadAsTheFileWithout) {
    const std::string base = base_file();
    const struct {
        const char* name;
        const char* line_end;
    } cases[] = {
        {"CRLF", "\r\n"},
        {"spaces", "  \n"},
        {"a tab", "\t\n"},
        {"blanks and CRLF", " \t \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        // No string in the base file holds a line break, so each one replaced is a true line end
        // and no '@' length is upset.
        for (const char ch : base)
            text += ch == '\n' ? std::string(c.line_end) : std::string(1, ch);
        caller_model caller;
        // Compares by saving what was restored: the new text must equal the base with its plain
        // line ends, not the altered text that was read.
        const outcome result = caller.restore(
            text, [&](const ENTITY_LIST& restored) { EXPECT_EQ(save_to_text(restored), base); });
        EXPECT_TRUE(result.ok()) << result.error_message();
    }
}

TEST_F(FileBadInputTest, EmptyFileIsNotAKernelFile) {
    caller_model caller;
    const outcome result = caller.restore("");
    // With nothing to read, the missing magic is reported and not a truncation.
    EXPECT_EQ(result.error_number(), VEXO_ERR_FILE_MAGIC);
}

// A damage that the kernel reads past. The restore must succeed with a single warning, and check
// then looks at what became of the damaged record.
struct read_on_case {
    const char* name;
    const char* from;
    const char* to;
    const char* warning;  // a fragment of the warning
    // Called on the restored top-level entities from within the restore, once their count is known
    // to be 5.
    std::function<void(const ENTITY_LIST&)> check;
};

// The entities of the restored base file that the cases look at.
const ENTITY* edge_of(const ENTITY_LIST& top) {
    // Relies on the body having a face and that face an edge. It holds for the cases here because
    // they damage only records 1, 4 and 8, and not the body, face or edge on this path (0, 5 and
    // 6).
    return static_cast<const BODY*>(top[0])->face(0)->edge(0);
}

TEST_F(FileBadInputTest, UnknownClassesAndWrongClassReferencesReadOnWithAWarning) {
    // The class is looked for from level 1 upwards and the last one known before a gap is used. So
    // string_attrib over an unknown gizmo is read as plain attrib although string_attrib itself is
    // known, and gizmo over name_attrib as name_attrib. With no level known, entity is left.
    // Values beyond the class used are no error here, unlike in a record whose classes are all
    // known.
    const read_on_case cases[] = {
        {"unknown attribute class", "-8 string_attrib:3 name_attrib:2 attrib:1",
         "-8 gizmo:2 attrib:1", "record 8: class gizmo-attrib is not registered; read as attrib",
         [](const ENTITY_LIST& top) {
             const ATTRIB* first = edge_of(top)->attrib();
             // Compares the exact type, as a check that also admits derived classes would not show
             // how far the class fell back.
             EXPECT_EQ(first->identity(), ATTRIB_TYPE);
             EXPECT_EQ(first->entity(), edge_of(top));
             // The link to the next attribute belongs to the attrib level, which was still read,
             // so the chain goes on past the damaged record.
             EXPECT_TRUE(is_ATTRIB_COLLECTION_MEMBER(first->next()));
         }},
        {"unknown class between known ones", "-8 string_attrib:3 name_attrib:2 attrib:1",
         "-8 string_attrib:3 gizmo:2 attrib:1", "read as attrib",
         [](const ENTITY_LIST& top) {
             EXPECT_EQ(edge_of(top)->attrib()->identity(), ATTRIB_TYPE);
         }},
        {"unknown class under a known parent", "-8 string_attrib:3", "-8 gizmo:3",
         "class gizmo-name_attrib-attrib is not registered; read as name_attrib",
         [](const ENTITY_LIST& top) {
             const ATTRIB* first = edge_of(top)->attrib();
             // Fatal on a mismatch, because the cast below is valid only for this type.
             ASSERT_EQ(first->identity(), ATTRIB_GEN_NAME_TYPE);
             EXPECT_STREQ(static_cast<const ATTRIB_GEN_NAME*>(first)->name(), "note");
         }},
        {"unknown class at level 1", "-1 body:1 $-1 0 #", "-1 gizmo:1 $-1 0 #",
         "record 1: class gizmo is not registered; read as entity",
         [](const ENTITY_LIST& top) {
             EXPECT_EQ(top[1]->identity(), ENTITY_TYPE);
             EXPECT_STREQ(top[1]->type_name(), "entity");
         }},
        {"face's body naming an edge", "-4 face:1 $-1 $-1 0 #", "-4 face:1 $-1 $6 0 #",
         "where body was expected",
         [](const ENTITY_LIST& top) {
             // A reference to an entity of the wrong class is read as null, and the face stays at
             // its place in the list.
             EXPECT_EQ(static_cast<const FACE*>(top[4])->body(), nullptr);
         }},
        {"first attribute naming a body", "-1 body:1 $-1 0 #", "-1 body:1 $0 0 #",
         "where attrib was expected",
         [](const ENTITY_LIST& top) { EXPECT_EQ(top[1]->attrib(), nullptr); }},
    };
    const std::string base = base_file();
    caller_model caller;
    for (const read_on_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks run inside a callback. Were it not called, none of them would fail, so the
        // call itself is recorded and checked.
        bool inspected = false;
        const outcome result =
            caller.restore(mutated(base, c.from, c.to), [&](const ENTITY_LIST& top) {
                inspected = true;
                // A fatal failure leaves only the lambda; it keeps check from indexing a list that
                // is too short.
                ASSERT_EQ(top.count(), 5);
                c.check(top);
            });
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_TRUE(inspected);
        // Exactly one, so one damage must not set off further warnings. Fatal because the next
        // line takes the first entry.
        ASSERT_EQ(result.warnings().size(), 1u);
        EXPECT_NE(result.warnings()[0].find(c.warning), std::string::npos) << result.warnings()[0];
    }
}

TEST_F(FileBadInputTest, EveryTruncationFails) {
    const std::string base = base_file();
    caller_model caller;
    // Begins with the empty file and stops one byte short of the whole, which would restore. Even
    // a file lacking only its last byte must fail.
    for (std::size_t length = 0; length < base.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        const outcome result = caller.restore(base.substr(0, length));
        // Fatal, so the first truncation that restores ends the test with its length in the trace.
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(names_a_place(result.error_message())) << result.error_message();
    }
}

// Each byte replaced by each of a few values that matter to the text form. Whatever comes of
// it, the restore either succeeds or fails with an error that says where.
TEST_F(FileBadInputTest, EveryByteFlipSucceedsOrFailsCleanly) {
    const std::string base = base_file();
    // The signs with a meaning in the text form (minus, reference, string, record end, level,
    // blank and line break), two digits that make other valid numbers, and a letter.
    const char replacements[] = {'0', '7', '-', '$', '@', '#', ':', ' ', '\n', 'x'};
    caller_model caller;
    for (std::size_t at = 0; at < base.size(); ++at) {
        for (char replacement : replacements) {
            // Replacing a byte by itself would only restore the undamaged file.
            if (base[at] == replacement)
                continue;
            // Starts from the base each time, so the text tried differs in a single byte.
            std::string text = base;
            text[at] = replacement;
            SCOPED_TRACE("byte " + std::to_string(at) + " set to '" + replacement + "'");
            const outcome result = caller.restore(text);
            // Success is a proper outcome too: with the 1 of the point's "1 2 3" set to 7, the
            // file is as valid as before and merely holds another point.
            if (!result.ok()) {
                EXPECT_TRUE(names_a_place(result.error_message())) << result.error_message();
            }
        }
    }
}

}  // namespace
