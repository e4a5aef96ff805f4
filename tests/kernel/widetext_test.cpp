/*
 * Checks the conversions between UTF-8 and wide strings in both directions: fixed tables of valid
 * and malformed text, a round trip through all characters, and null input. Malformed input is no
 * error; it yields U+FFFD in the result. Each conversion hands back a new array through its
 * reference parameter, which the caller frees with vexo_delete_array, and the tables also check
 * that the array has exactly the size of the text and its terminator. The tests need a wchar_t
 * wide enough to hold any code point in one unit.
 */
#include <cstring>
#include <memory>
#include <string>

#include "test_support.hxx"

namespace {

// The text in a heap block of exactly its size, so that the sanitiser catches any read past the
// terminator.
std::unique_ptr<char[]> exact_copy(const std::string& text) {
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

// Builds text from bare numbers, because a universal character name in a literal may not denote a
// surrogate or a value past 0x10FFFF.
std::wstring wide_of(std::initializer_list<char32_t> code_points) {
    std::wstring text;
    for (char32_t c : code_points)
        text.push_back(static_cast<wchar_t>(c));
    return text;
}

class WideTextTest : public LeakCheckedTest {};

// The longest start of a sequence that could still have become valid gives one U+FFFD, and
// decoding resumes at the byte that broke it. After E0 the next byte must be A0 to BF, so E0 80 AF
// gives three replacements; in F0 9F E2 97 86 the first two bytes give one, and the other three
// still decode to U+25C6.
TEST_F(WideTextTest, DecodesUtf8AndReplacesEachMaximalInvalidSubpart) {
    struct decode_case {
        const char* name;
        std::string utf8;
        std::wstring wide;
    };
    // In the mixed case F1 80 80, E1 80 and C2 are each a cut-off sequence and give one
    // replacement apiece, while the stray 80 BF gives two. Some literals are split because a hex
    // escape takes in all hex digits that follow: \x80 followed directly by b would be read as one
    // number.
    const decode_case cases[] = {
        {"empty", "", L""},
        {"ascii", "plain text", L"plain text"},
        {"accents", "caf\xC3\xA9 na\xC3\xAFve \xC3\x85", L"caf\u00E9 na\u00EFve \u00C5"},
        {"cjk", "\xE4\xB8\xAD\xE6\x96\x87", L"\u4E2D\u6587"},
        {"black diamond", "\xE2\x97\x86", L"\u25C6"},
        {"beyond the BMP", "\xF0\x9F\x98\x80!", L"\U0001F600!"},
        {"two-byte range", "\xC2\x80\xDF\xBF", L"\u0080\u07FF"},
        {"three-byte range", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
         L"\u0800\uD7FF\uE000\uFFFF"},
        {"four-byte range", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", L"\U00010000\U0010FFFF"},
        {"lone continuation bytes",
         "\x80"
         "a\xBF",
         L"\uFFFDa\uFFFD"},
        {"lead bytes that never start a sequence", "\xC0\xC1\xF5\xFE\xFF",
         L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong two-byte", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
        {"overlong three-byte, top", "\xE0\x9F\xBF", L"\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogates", "\xED\xA0\x80\xED\xBF\xBF", L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated at the end, two", "x\xC3", L"x\uFFFD"},
        {"truncated at the end, three", "\xE2\x97", L"\uFFFD"},
        {"truncated at the end, four", "\xF0\x9F\x98", L"\uFFFD"},
        {"truncated before ascii",
         "\xE2\x97"
         "x",
         L"\uFFFDx"},
        {"truncated before a sequence", "\xF0\x9F\xE2\x97\x86", L"\uFFFD\u25C6"},
        {"lead byte before lead byte", "\xC3\xC3\xA9", L"\uFFFD\u00E9"},
        {"mixed",
         "a\xF1\x80\x80\xE1\x80\xC2"
         "b\x80"
         "c\x80\xBF"
         "d",
         L"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    };
    for (const decode_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<char[]> input = exact_copy(c.utf8);
        // Counted after the input copy is made, so that the difference below is the result alone.
        const long bytes = mmgr_live_bytes();
        wchar_t* wide = nullptr;
        decode_to_utf8_then_make_wide(input.get(), wide);
        // Fatal, since building a string from a null pointer is undefined.
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::wstring(wide), c.wide);
        // The size follows the decoded text and not the input: the six bytes of the cjk case need
        // room for two characters and the terminator.
        EXPECT_EQ(mmgr_live_bytes() - bytes,
                  static_cast<long>((c.wide.size() + 1) * sizeof(wchar_t)));
        vexo_delete_array(wide);
    }
}

TEST_F(WideTextTest, EncodesToUtf8AndReplacesWhatNoCharacterIs) {
    struct encode_case {
        const char* name;
        std::wstring wide;
        std::string utf8;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // The length boundaries are the last and first code points of each encoded length, giving 1,
    // 2, 2, 3, 3, 4 and 4 bytes. DBFF followed by DC00 would be a pair in UTF-16, but here each
    // unit stands alone and is replaced. Where wchar_t is signed, -1 would pass a check against
    // the upper limit only.
    const encode_case cases[] = {
        {"empty", L"", ""},
        {"ascii", L"plain text", "plain text"},
        {"accents", L"caf\u00E9", "caf\xC3\xA9"},
        {"cjk", L"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"black diamond", L"\u25C6", "\xE2\x97\x86"},
        {"beyond the BMP", L"\U0001F600", "\xF0\x9F\x98\x80"},
        {"length boundaries", wide_of({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}),
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"surrogates", wide_of({'a', 0xD800, 0xDBFF, 0xDC00, 0xDFFF}),
         "a" + fffd + fffd + fffd + fffd},
        {"past U+10FFFF", wide_of({0x110000, 0x7FFFFFFF}), fffd + fffd},
        {"negative", std::wstring(1, static_cast<wchar_t>(-1)), fffd},
    };
    for (const encode_case& c : cases) {
        SCOPED_TRACE(c.name);
        const long bytes = mmgr_live_bytes();
        char* utf8 = nullptr;
        make_utf8_then_encode(c.wide.c_str(), utf8);
        ASSERT_NE(utf8, nullptr);
        EXPECT_EQ(std::string(utf8), c.utf8);
        EXPECT_EQ(mmgr_live_bytes() - bytes, static_cast<long>(c.utf8.size() + 1));
        vexo_delete_array(utf8);
    }
}

TEST_F(WideTextTest, EveryCharacterSurvivesTheRoundTrip) {
    std::wstring all;
    // Starts at 1, because a zero would end the string early.
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF)
            all.push_back(static_cast<wchar_t>(c));
    }
    char* utf8 = nullptr;
    make_utf8_then_encode(all.c_str(), utf8);
    wchar_t* back = nullptr;
    decode_to_utf8_then_make_wide(utf8, back);
    // Copied first so that both arrays are freed before any assertion can leave the test.
    const std::wstring result(back);
    vexo_delete_array(utf8);
    vexo_delete_array(back);
    // Equal sizes must be certain before the loop indexes both strings.
    ASSERT_EQ(result.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(result[i], all[i]) << "at U+" << std::hex << static_cast<unsigned>(all[i]);
    }
}

TEST_F(WideTextTest, NullGivesNull) {
    const long blocks = mmgr_live_blocks();
    // Not null beforehand, so that the calls must set them.
    char* utf8 = reinterpret_cast<char*>(&utf8);
    make_utf8_then_encode(nullptr, utf8);
    EXPECT_EQ(utf8, nullptr);
    wchar_t* wide = reinterpret_cast<wchar_t*>(&wide);
    decode_to_utf8_then_make_wide(nullptr, wide);
    EXPECT_EQ(wide, nullptr);
    // Null must stay distinct from empty text, which does get an array holding just the
    // terminator.
    EXPECT_EQ(mmgr_live_blocks(), blocks);
}

}  // namespace
