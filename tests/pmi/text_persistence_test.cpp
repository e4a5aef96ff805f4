/*
 * Runs the wide-text save, restore, copy and conversion functions against text files and a count
 * of live memory. A small test entity carries one wide text, so its save_fields and restore_fields
 * drive SaveWideString and RestoreWideString inside a real save and restore; the tests then
 * compare both the record written and the text read back. The string helpers are called directly,
 * with the live byte count taken before and after to show the size of a buffer. One table of
 * non-ASCII texts, held wide and as UTF-8, feeds the file tests and the conversion tests alike.
 */
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "kepxpmi/kepxpmi.hxx"
#include "record_text.hxx"
#include "test_support.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(WIDE_TEXT_HOLDER, )

// An entity whose record is one wide text, so that the wide-text functions run inside a real
// save and restore.
class WIDE_TEXT_HOLDER : public ENTITY {
    VEXO_DECLARE_ENTITY(WIDE_TEXT_HOLDER, ENTITY)

    explicit WIDE_TEXT_HOLDER(const wchar_t* text = nullptr) { CopyWideString(text, text_); }
    const wchar_t* text() const { return text_; }

  protected:
    ~WIDE_TEXT_HOLDER() override { vexo_delete_array(text_); }

  private:
    // Must start null: CopyWideString leaves its target alone for a null source, so a holder made
    // without text would otherwise hand an indeterminate pointer to the destructor.
    wchar_t* text_ = nullptr;
};

VEXO_DEFINE_ENTITY(WIDE_TEXT_HOLDER, ENTITY, "test_wide_text_holder", ENTITY_subclasses)

void WIDE_TEXT_HOLDER::save_fields(ENTITY_LIST&) const {
    SaveWideString(text_);
}
void WIDE_TEXT_HOLDER::restore_fields() {
    // Reads what save_fields writes, one string and nothing else; the two must change together.
    RestoreWideString(text_);
}
void WIDE_TEXT_HOLDER::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void WIDE_TEXT_HOLDER::copy_fields(ENTITY_LIST&, const WIDE_TEXT_HOLDER* from, pointer_map*,
                                   logical, SCAN_TYPE) {
    // Takes a buffer of its own instead of the pointer, since the destructor of each holder frees
    // text_.
    CopyWideString(from->text_, text_);
}
void WIDE_TEXT_HOLDER::fix_fields(ENTITY*[], SCAN_TYPE) {}
void WIDE_TEXT_HOLDER::fixup_fields(WIDE_TEXT_HOLDER* rollback) const {
    // Cleared, not freed, before the copy. With a null text_ the call below leaves its target as
    // it was, so this line is also what makes the roll-back copy of an absent text absent.
    rollback->text_ = nullptr;
    CopyWideString(text_, rollback->text_);
}

namespace {

// Starts with the name given to VEXO_DEFINE_ENTITY above. The tests find the record by it, so the
// two must change together.
const char* const holder_chain = "test_wide_text_holder:1";

// Texts outside ASCII in both forms: wide, and its UTF-8 bytes.
struct text_case {
    const char* name;
    const wchar_t* wide;
    const char* utf8;
};
// The separator case splits its bytes into two literals because B is a hex digit: written
// together, \x86B would be read as a single escape. The last text lies above U+FFFF and takes one
// wchar_t or two depending on the platform, so its wide length must be measured, not assumed.
const text_case non_ascii_texts[] = {
    {"accents", L"caf\u00E9 na\u00EFve \u00C5", "caf\xC3\xA9 na\xC3\xAFve \xC3\x85"},
    {"cjk", L"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"field separator", L"A\u25C6B",
     "A\xE2\x97\x86"
     "B"},
    {"beyond the BMP", L"\U0001F600!", "\xF0\x9F\x98\x80!"},
};

struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};

// The application's interrupt request, withdrawn again at the end of the scope.
class ScopedInterrupt {
  public:
    ScopedInterrupt() { vexo_request_interrupt(TRUE); }
    // Runs on an early exit too, so a failed assertion cannot leave the request set for later
    // tests.
    ~ScopedInterrupt() { vexo_request_interrupt(FALSE); }
};

class WideStringFileTest : public LeakCheckedTest {};

TEST_F(WideStringFileTest, WritesOneUtf8StringAndReadsBackAPresentText) {
    struct file_case {
        const char* name;
        const wchar_t* text;
        std::string utf8;
        const wchar_t* restored;
    };
    // A null text and an empty one are both written as a string of length 0, so the file cannot
    // tell them apart and both come back as an empty text, not as null.
    std::vector<file_case> cases = {
        {"absent", nullptr, "", L""},
        {"empty", L"", "", L""},
        {"ascii", L"plain text", "plain text", L"plain text"},
    };
    for (const text_case& t : non_ascii_texts)
        cases.push_back({t.name, t.wide, t.utf8, t.wide});

    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        WIDE_TEXT_HOLDER* holder = new WIDE_TEXT_HOLDER(c.text);
        ENTITY_LIST saving;
        saving.add(holder);
        const std::string file = save_to_text(saving);
        // The number after @ counts UTF-8 bytes, not characters: the two characters of the cjk
        // case take three bytes each and are written behind @6.
        EXPECT_EQ(record_data(file, holder_chain),
                  "$-1 @" + std::to_string(c.utf8.size()) + " " + c.utf8);

        ENTITY_LIST restored;
        ASSERT_TRUE(restore_from_text(file, restored).ok());
        ASSERT_EQ(restored.count(), 1);
        ASSERT_TRUE(is_WIDE_TEXT_HOLDER(restored[0]));
        const wchar_t* text = static_cast<WIDE_TEXT_HOLDER*>(restored[0])->text();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::wstring(text), std::wstring(c.restored));
        // A copy of what was read owns its text as any other.
        ENTITY_LIST copies;
        ASSERT_TRUE(api_copy_entity_list(restored, copies).ok());
        ASSERT_EQ(copies.count(), 1);
        EXPECT_EQ(std::wstring(static_cast<WIDE_TEXT_HOLDER*>(copies[0])->text()),
                  std::wstring(c.restored));
        delete_all(copies);
        delete_all(restored);
        api_del_entity(holder);
    }
}

// An interrupt that the application requested stops the save or the restore at the wide text;
// the buffers made for it are released.
TEST_F(WideStringFileTest, AnInterruptStopsTheSaveAndTheRestore) {
    WIDE_TEXT_HOLDER* holder = new WIDE_TEXT_HOLDER(L"caf\u00E9");
    ENTITY_LIST saving;
    saving.add(holder);
    // Saved before the interrupt is requested, so that the restore below gets a complete file and
    // can fail only because of the request.
    const std::string file = save_to_text(saving);
    {
        ScopedInterrupt interrupt;
        std::unique_ptr<FILE, file_closer> out(std::tmpfile());
        // Called directly because save_to_text hands back the text and not the outcome.
        EXPECT_EQ(api_save_entity_list(out.get(), TRUE, saving).error_number(),
                  VEXO_ERR_INTERRUPTED);
        ENTITY_LIST restored;
        EXPECT_EQ(restore_from_text(file, restored).error_number(), VEXO_ERR_INTERRUPTED);
        EXPECT_EQ(restored.count(), 0);
    }
    api_del_entity(holder);
}

class StringHelperTest : public LeakCheckedTest {};

TEST_F(StringHelperTest, CopiesAreNewBuffersOfExactlyTheTextAndItsTerminator) {
    for (const char* source : {"", "abc", "caf\xC3\xA9"}) {
        SCOPED_TRACE(source);
        const long bytes = mmgr_live_bytes();
        char* copy = nullptr;
        CopyString(source, copy);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, source);
        EXPECT_STREQ(copy, source);
        // Counts bytes, not characters: the last source has four characters but five bytes, so its
        // copy takes six.
        EXPECT_EQ(mmgr_live_bytes() - bytes, static_cast<long>(std::strlen(source) + 1));
        vexo_delete_array(copy);
    }
    for (const wchar_t* source : {L"", L"abc", L"\u4E2D\U0001F600"}) {
        const long bytes = mmgr_live_bytes();
        wchar_t* copy = nullptr;
        CopyWideString(source, copy);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, source);
        EXPECT_EQ(std::wstring(copy), std::wstring(source));
        // With a four-byte wchar_t the last source is two units and a terminator, 12 bytes; with a
        // two-byte one it is three units and a terminator, 8 bytes.
        EXPECT_EQ(mmgr_live_bytes() - bytes,
                  static_cast<long>((std::wcslen(source) + 1) * sizeof(wchar_t)));
        vexo_delete_array(copy);
    }
}

TEST_F(StringHelperTest, AnAbsentSourceLeavesTheTargetAsItWas) {
    // The targets point at local arrays, not at heap buffers, so a helper that freed, cleared or
    // replaced its target for a null source would show here.
    char kept[] = "kept";
    wchar_t kept_wide[] = L"kept";
    char* target = kept;
    wchar_t* wide_target = kept_wide;
    CopyString(nullptr, target);
    CopyWideString(nullptr, wide_target);
    ConvertToString(nullptr, target);
    ConvertToWideString(nullptr, wide_target);
    EXPECT_EQ(target, kept);
    EXPECT_STREQ(target, "kept");
    EXPECT_EQ(wide_target, kept_wide);
    EXPECT_EQ(std::wstring(wide_target), L"kept");
}

// The conversions in a UTF-8 locale; each buffer is the size of the converted text.
TEST_F(StringHelperTest, ConvertsBothWaysInTheCurrentUtf8Locale) {
    // The helpers follow the current locale, whereas the file tests set none of their own and
    // still expect UTF-8 in the record.
    ScopedLocale locale("C.UTF-8");
    if (!locale.active())
        GTEST_SKIP() << "no C.UTF-8 locale";
    std::vector<text_case> cases = {{"empty", L"", ""}, {"ascii", L"plain", "plain"}};
    cases.insert(cases.end(), std::begin(non_ascii_texts), std::end(non_ascii_texts));
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        long bytes = mmgr_live_bytes();
        wchar_t* wide = nullptr;
        ConvertToWideString(c.utf8, wide);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::wstring(wide), std::wstring(c.wide));
        // Sized by the result, not by the source: six bytes of the cjk case become two wide
        // characters, so three elements are allocated.
        EXPECT_EQ(mmgr_live_bytes() - bytes,
                  static_cast<long>((std::wcslen(c.wide) + 1) * sizeof(wchar_t)));
        vexo_delete_array(wide);

        bytes = mmgr_live_bytes();
        char* narrow = nullptr;
        ConvertToString(c.wide, narrow);
        ASSERT_NE(narrow, nullptr);
        EXPECT_STREQ(narrow, c.utf8);
        // In this direction the text grows: the same two characters need six bytes and a
        // terminator, seven in all.
        EXPECT_EQ(mmgr_live_bytes() - bytes, static_cast<long>(std::strlen(c.utf8) + 1));
        vexo_delete_array(narrow);
    }
}

// Text the locale cannot represent gives no result at all, never a part of it.
TEST_F(StringHelperTest, TextTheLocaleCannotRepresentGivesAnAbsentResult) {
    struct failing_case {
        const char* locale;
        const char* multibyte;
        const wchar_t* wide;
    };
    // Each case must fail in both directions. The C locale is expected to refuse what lies outside
    // ASCII, whether at the end of the text or at its start. In UTF-8 the byte FF cannot occur,
    // and D800 is a surrogate without an encoding of its own. The last wide text has three
    // elements, but its first two characters alone need four bytes.
    const failing_case cases[] = {
        {"C", "abc caf\xC3\xA9", L"abc caf\u00E9"},
        {"C", "\xE2\x97\x86 first", L"\u25C6 first"},
        {"C.UTF-8", "abc \xFF", L"abc \xD800"},
        // Converted into a buffer of the wide length, this would stop short of the failing
        // character and give a truncated text.
        {"C.UTF-8", "\xC3\xA9\xC3\xA9\xFF", L"\u00E9\u00E9\xD800"},
    };
    for (const failing_case& c : cases) {
        SCOPED_TRACE(c.locale);
        SCOPED_TRACE(c.multibyte);
        ScopedLocale locale(c.locale);
        // A skip leaves the whole test, not just this case, so the C cases stand first and have
        // already run when C.UTF-8 turns out to be missing.
        if (!locale.active())
            GTEST_SKIP() << "no " << c.locale << " locale";
        wchar_t* wide = nullptr;
        ConvertToWideString(c.multibyte, wide);
        EXPECT_EQ(wide, nullptr);
        // Normally gets null; it matters when the expectation above fails, so that the unwanted
        // result is not leaked as well.
        vexo_delete_array(wide);
        char* narrow = nullptr;
        ConvertToString(c.wide, narrow);
        EXPECT_EQ(narrow, nullptr);
        vexo_delete_array(narrow);
    }
}

TEST_F(StringHelperTest, AsciiConvertsInTheCLocale) {
    ScopedLocale locale("C");
    wchar_t* wide = nullptr;
    ConvertToWideString("plain text", wide);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), L"plain text");
    char* narrow = nullptr;
    // Fed with the result of the first conversion, so wide has to stay allocated until this call
    // is done.
    ConvertToString(wide, narrow);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "plain text");
    vexo_delete_array(wide);
    vexo_delete_array(narrow);
}

}  // namespace
