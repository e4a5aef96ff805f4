#include "vexo/widetext.hxx"

#include <algorithm>
#include <string>

#include "kernel_internal.hxx"

// Wide strings are taken as UTF-32, one code point per wchar_t.
static_assert(sizeof(wchar_t) == 4, "wide text is handled as UTF-32");

namespace {

constexpr char32_t replacement = 0xFFFD;

// A code point a wide string may stand for, else the replacement character. Negative wide
// characters wrap to values past U+10FFFF.
char32_t valid_code_point(wchar_t c) {
    const char32_t cp = static_cast<char32_t>(c);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return replacement;
    return cp;
}

std::size_t utf8_length(char32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

char* put_utf8(char32_t cp, char* out) {
    const std::size_t n = utf8_length(cp);
    if (n == 1) {
        *out++ = static_cast<char>(cp);
        return out;
    }
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (std::size_t i = n - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (cp & 0x3F));
        cp >>= 6;
    }
    out[0] = static_cast<char>(lead[n] | cp);
    return out + n;
}

struct decoded {
    char32_t cp;
    std::size_t length;  // bytes consumed
    bool valid = true;   // false for the replacement of an invalid sequence
};

// Decodes one character from the `left` bytes at `in` (one at least). An invalid sequence gives
// the replacement character for its maximal subpart: the longest start of a well-formed
// sequence found there, or the one byte when none starts there.
decoded next_code_point(const unsigned char* in, std::size_t left) {
    const unsigned char b0 = in[0];
    if (b0 < 0x80)
        return {b0, 1};

    std::size_t length;
    char32_t cp;
    // The second byte's range is narrower after some lead bytes; it rules out overlong forms,
    // surrogates and values past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0;
        if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return {replacement, 1, false};
    }

    for (std::size_t i = 1; i < length; ++i) {
        if (i == left)
            return {replacement, i, false};
        const unsigned char b = in[i];
        if (b < low || b > high)
            return {replacement, i, false};
        cp = (cp << 6) | (b & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {cp, length};
}

}  // namespace

namespace vexo_internal {

std::string utf8_of(const wchar_t* wide) {
    // An ASCII start is one byte a character, written as it stands.
    const wchar_t* past_ascii = wide;
    while (*past_ascii != 0 && static_cast<char32_t>(*past_ascii) < 0x80)
        ++past_ascii;
    std::size_t bytes = static_cast<std::size_t>(past_ascii - wide);
    for (const wchar_t* w = past_ascii; *w != 0; ++w)
        bytes += utf8_length(valid_code_point(*w));
    std::string utf8(bytes, '\0');
    char* out = std::transform(wide, past_ascii, utf8.data(),
                               [](wchar_t c) { return static_cast<char>(c); });
    for (const wchar_t* w = past_ascii; *w != 0; ++w)
        out = put_utf8(valid_code_point(*w), out);
    return utf8;
}

wchar_t* wide_of(std::string_view utf8) {
    const unsigned char* const in = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    // Most texts are ASCII, whose bytes are their code points: decoding starts past them.
    std::size_t ascii = 0;
    while (ascii < size && in[ascii] < 0x80)
        ++ascii;
    std::size_t count = ascii, invalid = 0;
    for (std::size_t at = ascii; at < size; ++count) {
        const decoded d = next_code_point(in + at, size - at);
        invalid += d.valid ? 0 : 1;
        at += d.length;
    }
    if (invalid > 0) {
        const std::string place = restore_place();
        vexo_warn((place.empty() ? "" : place + ": ") + "a wide string holds " +
                  std::to_string(invalid) + " invalid UTF-8 sequence" + (invalid > 1 ? "s" : "") +
                  ", each read as U+FFFD");
    }
    wchar_t* const wide = vexo_new_array<wchar_t>(count + 1);
    wchar_t* out = std::copy(in, in + ascii, wide);
    for (std::size_t at = ascii; at < size;) {
        const decoded d = next_code_point(in + at, size - at);
        *out++ = static_cast<wchar_t>(d.cp);
        at += d.length;
    }
    *out = L'\0';
    return wide;
}

}  // namespace vexo_internal

void make_utf8_then_encode(const wchar_t* wide, char*& encoded) {
    if (wide == nullptr) {
        encoded = nullptr;
        return;
    }
    const std::string utf8 = vexo_internal::utf8_of(wide);
    encoded = vexo_new_array<char>(utf8.size() + 1);
    utf8.copy(encoded, utf8.size());
}

void decode_to_utf8_then_make_wide(const char* encoded, wchar_t*& wide) {
    wide = encoded != nullptr ? vexo_internal::wide_of(encoded) : nullptr;
}
