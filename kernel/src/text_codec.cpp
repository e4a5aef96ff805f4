// The text form of a file. Values are tokens separated by one space; a record is a line
// "-<index> <identifiers> <values> #". A string is "@<length> " followed by exactly that many
// bytes, so it may hold spaces, newlines or '#'. See docs/file-format.md.

#include <charconv>
#include <cstring>
#include <string>
#include <system_error>

#include "kernel_internal.hxx"

namespace vexo_internal {
namespace {

// The magic holds a space, so it can't be read as one token; the decoder compares it with the raw
// bytes at the start of the text.
constexpr const char* text_magic = "VEXO TEXT";
constexpr const char* text_footer = "End-of-VEXO-data";

// Each value writes its own leading space and nothing after itself, so values can follow one
// another in any number without a doubled or trailing separator.
class text_encoder final : public record_encoder {
  public:
    // Writes two lines, the counts and then the strings. Version 3500 with 2 entities, 1 of them
    // top-level, gives "VEXO TEXT 3500 2 1". The second line starts with a space, which the
    // decoder skips as a blank.
    void header(const file_header& h) override {
        out_ += text_magic;
        token_int(h.version);
        token_int(h.entity_count);
        token_int(h.top_count);
        out_ += '\n';
        string(h.product_id.data(), h.product_id.size());
        string(h.release.data(), h.release.size());
        string(h.date.data(), h.date.size());
        out_ += '\n';
    }
    void begin_record(long index) override {
        out_ += '-';
        out_ += std::to_string(index);
    }
    // The line break is part of the form: the decoder's end_record() refuses a '#' that no line
    // end follows. The record is complete in out_ before record_finished() is called.
    void end_record() override {
        out_ += " #\n";
        record_finished();
    }
    void footer() override {
        out_ += text_footer;
        out_ += '\n';
    }
    // Levels have to be passed falling by one down to 1, as in " datum:3 kepxpmi:2 attrib:1",
    // because the decoder takes level 1 as the end of the chain.
    void id_level(const char* id, int level) override {
        out_ += ' ';
        out_ += id;
        out_ += ':';
        out_ += std::to_string(level);
    }
    void integer(long value) override { token_int(value); }
    // Without a precision, to_chars writes the shortest text that from_chars reads back to the
    // same double, whatever the locale: 0.1 becomes "0.1". The longest such text has 24
    // characters, so the buffer is large enough.
    void real(double value) override {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_ += ' ';
        out_.append(buffer, result.ptr);
    }
    // The length counts bytes, not characters, and nothing is escaped. An empty string becomes "
    // @0 ", where the last space is still required by the decoder.
    void string(const char* text, std::size_t length) override {
        out_ += " @";
        out_ += std::to_string(length);
        out_ += ' ';
        out_.append(text, length);
    }
    void boolean(bool value, const char* false_text, const char* true_text) override {
        out_ += ' ';
        out_ += value ? true_text : false_text;
    }
    void reference(long index) override {
        out_ += " $";
        out_ += std::to_string(index);
    }

  private:
    void token_int(long value) {
        out_ += ' ';
        out_ += std::to_string(value);
    }
};

// Reads forward through the text with one cursor, pos_. Tokens and strings are views into that
// text, and every error leaves through fail(), so a method that returns has read a well-formed
// value.
class text_decoder final : public record_decoder {
  public:
    explicit text_decoder(const std::string& bytes) : text_(bytes) {}

    file_header header() override {
        // The magic is a whole word: "VEXO TEXT3500" is not this form.
        const std::size_t magic_length = std::strlen(text_magic);
        // A text shorter than the magic compares unequal and fails here. One that is exactly the
        // magic passes, then fails as truncated at the version.
        if (text_.compare(0, magic_length, text_magic) != 0 ||
            (text_.size() > magic_length && text_[magic_length] != ' '))
            fail(VEXO_ERR_FILE_MAGIC, "the file does not start with \"VEXO TEXT\"");
        pos_ = magic_length;
        file_header h;
        // Checked before narrowing, so that no out-of-range number wraps into the range.
        const long version = integer();
        if (version > VEXO_CURRENT_VERSION || version < VEXO_OLDEST_READABLE_VERSION)
            fail(VEXO_ERR_FILE_VERSION, "version " + std::to_string(version) +
                                            " is outside the readable range " +
                                            std::to_string(VEXO_OLDEST_READABLE_VERSION) + " to " +
                                            std::to_string(VEXO_CURRENT_VERSION));
        h.version = static_cast<int>(version);
        // Both counts are read before either is checked, so the bound on entities uses the bytes
        // left after them: with 130 bytes left, 130 / 13 + 1 = 11 entities pass and 12 fail.
        h.entity_count = integer();
        h.top_count = integer();
        // The smallest record, "-0 a:1 $-1 #\n", takes 13 bytes.
        if (h.entity_count < 0 || static_cast<std::size_t>(h.entity_count) > remaining() / 13 + 1)
            fail(VEXO_ERR_FILE_COUNT,
                 "entity count " + std::to_string(h.entity_count) + " cannot fit in the file");
        if (h.top_count < 0 || h.top_count > h.entity_count)
            fail(VEXO_ERR_FILE_COUNT,
                 "top-level count " + std::to_string(h.top_count) + " is outside the entity count");
        line_end();
        h.product_id = string();
        h.release = string();
        h.date = string();
        line_end();
        return h;
    }

    // Compares the text and not the number, so "-07" is not record 7. Records have to stand in the
    // order in which the caller asks for them.
    void begin_record(long index) override {
        const std::string expected = "-" + std::to_string(index);
        std::string_view t = token("a record");
        if (t != expected)
            fail(VEXO_ERR_FILE_RECORD,
                 "expected record " + expected + ", found '" + shown(t) + "'");
    }

    // The first level may be any number from 1 up and so tells how many identifiers follow:
    // "datum:3 kepxpmi:2 attrib:1" gives datum, kepxpmi, attrib. The result refers to chain_,
    // which the next call overwrites.
    const std::vector<std::string>& id_chain() override {
        chain_.clear();
        int previous_level = 0;
        for (;;) {
            std::string_view t = token("a class identifier");
            // The last colon separates the level, so an identifier may hold colons itself: "a:b:1"
            // is "a:b" at level 1.
            const std::size_t colon = t.rfind(':');
            int level = 0;
            if (colon == std::string_view::npos || colon == 0 ||
                !parse_int(t.substr(colon + 1), level) || level < 1 ||
                (previous_level != 0 && level != previous_level - 1))
                fail(VEXO_ERR_FILE_MALFORMED,
                     "expected a class identifier, found '" + shown(t) + "'");
            chain_.emplace_back(t.substr(0, colon));
            if (level == 1)
                return chain_;
            previous_level = level;
        }
    }

    long integer() override {
        std::string_view t = token("an integer");
        long value = 0;
        if (!parse_int(t, value))
            fail(VEXO_ERR_FILE_MALFORMED, "expected an integer, found '" + shown(t) + "'");
        return value;
    }

    // The whole token must be used, so "1.5x" fails, as does a value out of range such as "1e999".
    // Infinity passes, since from_chars reads the "inf" that to_chars writes.
    double real() override {
        std::string_view t = token("a real");
        double value = 0.0;
        auto result = std::from_chars(t.data(), t.data() + t.size(), value);
        if (result.ec != std::errc() || result.ptr != t.data() + t.size())
            fail(VEXO_ERR_FILE_MALFORMED, "expected a real, found '" + shown(t) + "'");
        return value;
    }

    // From "@5 a b#c" the token is "@5", one space is skipped and the next five bytes, "a b#c",
    // are returned as a view into the text.
    std::string_view string() override {
        std::string_view t = token("a string");
        long length = 0;
        // The length is digits alone: "@-0" is no length, though it would parse as one.
        if (t.size() < 2 || t[0] != '@' || t[1] < '0' || t[1] > '9' ||
            !parse_int(t.substr(1), length))
            fail(VEXO_ERR_FILE_MALFORMED, "expected a string, found '" + shown(t) + "'");
        // The token ends at the one space that separates it from the bytes.
        if (pos_ >= text_.size())
            fail(VEXO_ERR_FILE_TRUNCATED, "unexpected end of file before a string's bytes");
        if (text_[pos_] != ' ')
            fail(VEXO_ERR_FILE_MALFORMED, "expected a space before a string's bytes");
        // Just one space is skipped; further blanks belong to the string, so "@2  x" yields a
        // space and an x.
        ++pos_;
        // The length is compared with what is left rather than added to pos_, so a huge length
        // cannot overflow. It isn't negative, as its first character is a digit.
        if (static_cast<std::size_t>(length) > text_.size() - pos_)
            fail(VEXO_ERR_FILE_TRUNCATED, "unexpected end of file reading a string of " +
                                              std::to_string(length) + " bytes (" +
                                              std::to_string(text_.size() - pos_) + " left)");
        const std::string_view value(text_.data() + pos_, static_cast<std::size_t>(length));
        if (value.find('\0') != std::string_view::npos)
            fail(VEXO_ERR_FILE_MALFORMED, "a string holds a NUL byte");
        // Goes through advance() because the bytes may hold newlines, which have to be counted for
        // where().
        advance(static_cast<std::size_t>(length));
        return value;
    }

    bool boolean(const char* false_text, const char* true_text) override {
        std::string_view t = token("a logical");
        if (t == true_text)
            return true;
        if (t == false_text)
            return false;
        fail(VEXO_ERR_FILE_MALFORMED, std::string("expected ") + false_text + " or " + true_text +
                                          ", found '" + shown(t) + "'");
    }

    // Checks the form alone: a negative index such as that of "$-1" is returned as it is, and no
    // index is compared with the entity count.
    long reference() override {
        std::string_view t = token("a reference");
        long index = 0;
        if (t.size() < 2 || t[0] != '$' || !parse_int(t.substr(1), index))
            fail(VEXO_ERR_FILE_MALFORMED, "expected a reference, found '" + shown(t) + "'");
        return index;
    }

    // Leaves the '#' unread for end_record(), though blanks before it are passed.
    bool at_record_end() override { return peek() == "#"; }

    void skip_to_record_end() override {
        for (;;) {
            std::string_view t = peek();
            if (t == "#")
                return;
            // A string has to be read as one, since its bytes may look like the end: in "@3 a # 7
            // #" the first '#' is data. At the end of the text peek() is empty and token() fails,
            // which ends the loop.
            if (!t.empty() && t[0] == '@')
                string();
            else
                token("the end of a record");
        }
    }

    void end_record() override {
        std::string_view t = token("the end of a record");
        if (t != "#")
            fail(VEXO_ERR_FILE_RECORD,
                 "the record holds more than its class reads, at '" + shown(t) + "'");
        line_end();
    }

    void footer() override {
        std::string_view t = token("the end marker");
        if (t != text_footer)
            fail(VEXO_ERR_FILE_RECORD, "expected the end marker, found '" + shown(t) + "'");
        // Without its line break the file may have been cut right after the marker.
        line_end();
        if (pos_ != text_.size())
            fail(VEXO_ERR_FILE_RECORD, "data follows the end marker");
    }

    // A value takes two bytes at least: a separator and a character.
    std::size_t values_left() const override { return remaining() / 2; }

    // Lines count from 1 and bytes from 0. A token is consumed before it is judged, so a message
    // about a bad token gives the place just after it.
    std::string where() const override {
        return "line " + std::to_string(line_) + ", byte " + std::to_string(pos_);
    }

  private:
    // Callers rely on this not returning: boolean() has no return after it, and the parsers would
    // go on with unchecked values.
    [[noreturn]] void fail(int number, const std::string& what) const {
        sys_error(number, (where() + ": " + what).c_str());
    }

    std::size_t remaining() const { return text_.size() - pos_; }

    static std::string shown(std::string_view t) {
        return std::string(t.substr(0, 40)) + (t.size() > 40 ? "..." : "");
    }

    template <class Int>
    static bool parse_int(std::string_view t, Int& value) {
        // from_chars checks the range of Int, so a level too large for an int is refused instead
        // of wrapping. Empty text, as after the colon in "a:", fails too.
        auto result = std::from_chars(t.data(), t.data() + t.size(), value);
        return result.ec == std::errc() && result.ptr == t.data() + t.size();
    }

    // The caller makes sure that n bytes are left. Only '\n' counts, so a "\r\n" pair is one line.
    void advance(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (text_[pos_ + i] == '\n')
                ++line_;
        pos_ += n;
    }

    // A newline is a blank here, so values of a record may be spread over lines; only line_end()
    // insists on a line break.
    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\t'))
            advance(1);
    }

    // An empty result means the end of the text, because blanks are skipped first. The token
    // itself stays unread.
    std::string_view peek() {
        skip_blanks();
        std::size_t end = pos_;
        while (end < text_.size() && text_[end] != ' ' && text_[end] != '\n' &&
               text_[end] != '\r' && text_[end] != '\t')
            ++end;
        return std::string_view(text_).substr(pos_, end - pos_);
    }

    std::string_view token(const char* expected) {
        std::string_view t = peek();
        if (t.empty())
            fail(VEXO_ERR_FILE_TRUNCATED,
                 std::string("unexpected end of file reading ") + expected);
        // A token holds no newline, so the line count needs no update.
        pos_ += t.size();
        return t;
    }

    // Spaces and tabs may stand before it, as between tokens: an editor may leave either.
    void line_end() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\r')
            ++pos_;
        if (pos_ >= text_.size() || text_[pos_] != '\n')
            fail(VEXO_ERR_FILE_MALFORMED, "expected the end of a line");
        advance(1);
    }

    // A reference, not a copy: the bytes given to make_text_decoder() must outlive the decoder and
    // the views it returns.
    const std::string& text_;
    std::size_t pos_ = 0;
    long line_ = 1;
    std::vector<std::string> chain_;  // the chain read last
};

}  // namespace

std::unique_ptr<record_encoder> make_text_encoder() {
    return std::make_unique<text_encoder>();
}

std::unique_ptr<record_decoder> make_text_decoder(const std::string& bytes) {
    return std::make_unique<text_decoder>(bytes);
}

}  // namespace vexo_internal
