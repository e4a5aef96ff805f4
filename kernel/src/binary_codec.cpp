// The binary form of a file. Little-endian; every value starts with a one-byte tag, and every
// record with the length of its payload, so that each read is bounded by the record it belongs
// to as well as by the file. A save writes layout 2; a restore reads layout 1 as well. See
// docs/file-format-binary.md.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel_internal.hxx"

namespace vexo_internal {
namespace {

// The file's integers are 64-bit; the kernel holds them in a long.
static_assert(sizeof(long) == sizeof(std::int64_t), "a long must hold the file's integers");

constexpr char binary_magic[8] = {'V', 'E', 'X', 'O', 'B', 'I', 'N', '\0'};
constexpr char binary_footer[8] = {'V', 'E', 'X', 'O', 'E', 'N', 'D', '\0'};
// The layouts of the binary form; the header's layout byte names one.
enum binary_layout : unsigned char {
    // u32 record lengths, each record's index, every value a tag and at least one payload byte.
    layout_tagged = 1,
    // varint record lengths without indices, identifier chains numbered on first use, the
    // commonest values (small integers, integral reals, null, empty, logicals) in short forms.
    layout_compact = 2,
};
constexpr binary_layout written_layout = layout_compact;

// The smallest record of each layout, with its length: a one-letter identifier with its level
// and the first-attribute reference in layout 1 (with the index), a chain number and a null
// reference in layout 2.
std::size_t smallest_record(binary_layout layout) {
    return layout == layout_tagged ? 4 + 1 + 4 + 2 : 1 + 2 + 1;
}

enum value_tag : unsigned char {
    tag_integer = 1,
    tag_real = 2,
    tag_string = 3,
    tag_logical = 4,
    tag_reference = 5,
    tag_identifier = 6,
    // Layout 2 only.
    tag_chain = 7,
    tag_integral_real = 8,
    tag_null = 9,
    tag_empty_string = 10,
    tag_false = 11,
    tag_true = 12,
    tag_small_integer = 0x80,  // or'd with the zigzag, 0 to 127
};

enum class value_kind { unknown, integer, real, string, logical, reference, identifier };

value_kind kind_of(unsigned char tag, binary_layout layout) {
    if (layout == layout_compact) {
        if (tag >= tag_small_integer)
            return value_kind::integer;
        switch (tag) {
            case tag_chain:
                return value_kind::identifier;
            case tag_integral_real:
                return value_kind::real;
            case tag_null:
                return value_kind::reference;
            case tag_empty_string:
                return value_kind::string;
            case tag_false:
            case tag_true:
                return value_kind::logical;
            default:
                break;
        }
    }
    switch (tag) {
        case tag_integer:
            return value_kind::integer;
        case tag_real:
            return value_kind::real;
        case tag_string:
            return value_kind::string;
        case tag_logical:
            return value_kind::logical;
        case tag_reference:
            return value_kind::reference;
        case tag_identifier:
            return value_kind::identifier;
        default:
            return value_kind::unknown;
    }
}

const char* kind_name(value_kind kind) {
    switch (kind) {
        case value_kind::integer:
            return "an integer";
        case value_kind::real:
            return "a real";
        case value_kind::string:
            return "a string";
        case value_kind::logical:
            return "a logical";
        case value_kind::reference:
            return "a reference";
        case value_kind::identifier:
            return "a class identifier";
        case value_kind::unknown:
            break;
    }
    return "an unknown value";
}

std::string byte_count(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// Small magnitudes of either sign take few varint bytes.
std::uint64_t zigzag(long value) {
    const auto bits = static_cast<std::uint64_t>(value);
    return (bits << 1) ^ (value < 0 ? ~std::uint64_t(0) : std::uint64_t(0));
}

long unzigzag(std::uint64_t bits) {
    return static_cast<long>((bits >> 1) ^ (~(bits & 1) + 1));
}

// A real that is an integer exactly and whose varint is shorter than its 8 IEEE bytes (a
// zigzag below 2^49: -2^48 to 2^48 - 1), as that zigzag; -0 is not one, so every bit is kept.
bool integral_real(double value, std::uint64_t& zigzagged) {
    constexpr double limit = 281474976710656.0;  // 2^48
    if (!(value >= -limit && value < limit) || value != std::trunc(value) ||
        (value == 0 && std::signbit(value)))
        return false;
    zigzagged = zigzag(static_cast<long>(value));
    return true;
}

void append_varint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Writes layout 2, each value in its shortest form.
class binary_encoder final : public record_encoder {
  public:
    void header(const file_header& h) override {
        out_.append(binary_magic, sizeof binary_magic);
        out_ += static_cast<char>(written_layout);
        fixed32(static_cast<std::uint32_t>(h.version));
        fixed32(static_cast<std::uint32_t>(h.entity_count));
        fixed32(static_cast<std::uint32_t>(h.top_count));
        string(h.product_id.data(), h.product_id.size());
        string(h.release.data(), h.release.size());
        string(h.date.data(), h.date.size());
    }
    // Records come in order, so the index is not written.
    void begin_record(long) override { record_start_ = out_.size(); }
    void end_record() override {
        std::string length;
        append_varint(length, out_.size() - record_start_);
        out_.insert(record_start_, length);
        record_finished();
    }
    void footer() override { out_.append(binary_footer, sizeof binary_footer); }
    // The chain is written out the first time and named by its number after that. A class
    // writes its chain from texts of its own that stay where they are, so the identifiers'
    // addresses find a chain met before without its text being put together and hashed for
    // every record; a chain met at other addresses is found by its text.
    void id_level(const char* id, int level) override {
        levels_.push_back(chain_level{id, level});
        if (level != 1)
            return;
        std::vector<known_chain>& same_start = by_first_id_[levels_.front().id];
        const auto known =
            std::find_if(same_start.begin(), same_start.end(),
                         [this](const known_chain& k) { return k.levels == levels_; });
        if (known != same_start.end()) {
            write_chain_number(known->number);
        } else {
            same_start.push_back(known_chain{levels_, chain_by_text()});
        }
        levels_.clear();
    }
    void integer(long value) override {
        const std::uint64_t bits = zigzag(value);
        if (bits < 0x80) {
            out_ += static_cast<char>(tag_small_integer | bits);
            return;
        }
        out_ += static_cast<char>(tag_integer);
        append_varint(out_, bits);
    }
    void real(double value) override {
        std::uint64_t bits;
        if (integral_real(value, bits)) {
            out_ += static_cast<char>(tag_integral_real);
            append_varint(out_, bits);
            return;
        }
        std::memcpy(&bits, &value, sizeof bits);
        out_ += static_cast<char>(tag_real);
        for (int i = 0; i < 8; ++i)
            out_ += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    void string(const char* text, std::size_t length) override {
        if (length == 0) {
            out_ += static_cast<char>(tag_empty_string);
            return;
        }
        out_ += static_cast<char>(tag_string);
        append_varint(out_, length);
        out_.append(text, length);
    }
    void boolean(bool value, const char*, const char*) override {
        out_ += static_cast<char>(value ? tag_true : tag_false);
    }
    void reference(long index) override {
        if (index < 0) {
            out_ += static_cast<char>(tag_null);
            return;
        }
        out_ += static_cast<char>(tag_reference);
        append_varint(out_, static_cast<std::uint64_t>(index));
    }

  private:
    struct chain_level {
        const char* id;
        int level;
        bool operator==(const chain_level& other) const {
            return id == other.id && level == other.level;
        }
    };
    struct known_chain {
        std::vector<chain_level> levels;
        std::size_t number;
    };

    void fixed32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out_ += static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    void write_chain_number(std::size_t number) {
        out_ += static_cast<char>(tag_chain);
        append_varint(out_, number);
    }

    // Writes the chain of levels_, by its number when its text was written before, and
    // answers the number.
    std::size_t chain_by_text() {
        std::string chain;
        for (const chain_level& l : levels_) {
            chain += static_cast<char>(tag_identifier);
            const std::size_t length = std::strlen(l.id);
            append_varint(chain, length);
            chain.append(l.id, length);
            chain += static_cast<char>(l.level);
        }
        const auto known = chains_.find(chain);
        if (known != chains_.end()) {
            write_chain_number(known->second);
            return known->second;
        }
        const std::size_t number = chains_.size();
        out_ += chain;
        chains_.emplace(std::move(chain), number);
        return number;
    }

    std::size_t record_start_ = 0;
    std::vector<chain_level> levels_;  // the chain being written, until its level 1
    std::unordered_map<std::string, std::size_t> chains_;  // each chain written, by its number
    // The chains met, by the address of their first identifier.
    std::unordered_map<const char*, std::vector<known_chain>> by_first_id_;
};

// Reads either layout. Layout 2 takes each value in its shortest form only, as layout 1 takes
// only shortest varints, so that every value has one encoding.
class binary_decoder final : public record_decoder {
  public:
    explicit binary_decoder(const std::string& bytes) : data_(bytes), end_(bytes.size()) {}

    file_header header() override {
        if (data_.size() < sizeof binary_magic ||
            data_.compare(0, sizeof binary_magic, binary_magic, sizeof binary_magic) != 0)
            fail(VEXO_ERR_FILE_MAGIC, "the file does not start with \"VEXOBIN\\0\"");
        pos_ = sizeof binary_magic;
        value_start_ = pos_;
        const unsigned layout = take_byte("the layout byte");
        if (layout != layout_tagged && layout != layout_compact)
            fail(VEXO_ERR_FILE_VERSION, "binary layout " + std::to_string(layout) +
                                            " is not one this reader reads (1 or 2)");
        layout_ = static_cast<binary_layout>(layout);
        file_header h;
        value_start_ = pos_;
        const long version = take_fixed32("the version");
        if (version > VEXO_CURRENT_VERSION || version < VEXO_OLDEST_READABLE_VERSION)
            fail(VEXO_ERR_FILE_VERSION, "version " + std::to_string(version) +
                                            " is outside the readable range " +
                                            std::to_string(VEXO_OLDEST_READABLE_VERSION) + " to " +
                                            std::to_string(VEXO_CURRENT_VERSION));
        h.version = static_cast<int>(version);
        value_start_ = pos_;
        h.entity_count = take_fixed32("the entity count");
        if (static_cast<std::size_t>(h.entity_count) > (end_ - pos_) / smallest_record(layout_))
            fail(VEXO_ERR_FILE_COUNT,
                 "entity count " + std::to_string(h.entity_count) + " cannot fit in the file");
        value_start_ = pos_;
        h.top_count = take_fixed32("the top-level count");
        if (h.top_count > h.entity_count)
            fail(VEXO_ERR_FILE_COUNT,
                 "top-level count " + std::to_string(h.top_count) + " is outside the entity count");
        h.product_id = string();
        h.release = string();
        h.date = string();
        return h;
    }

    // Layout 1: u32 payload length, then the index. Layout 2: varint payload length.
    void begin_record(long index) override {
        record_ = index;
        value_start_ = pos_;
        const std::uint64_t length = layout_ == layout_tagged ? take_fixed32("the record's length")
                                                              : take_varint("the record's length");
        if (length > data_.size() - pos_)
            fail(VEXO_ERR_FILE_TRUNCATED, "the record's length " + std::to_string(length) +
                                              " runs past the end of the file (" +
                                              byte_count(data_.size() - pos_) + " left)");
        end_ = pos_ + static_cast<std::size_t>(length);
        in_record_ = true;
        if (layout_ == layout_compact)
            return;
        value_start_ = pos_;
        const std::uint64_t found = take_varint("the record's index");
        if (found != static_cast<std::uint64_t>(index))
            fail(VEXO_ERR_FILE_RECORD, "expected record " + std::to_string(index) +
                                           ", found record " + std::to_string(found));
    }

    // Written out (layout 2 numbers it on first use), or in layout 2 the number of a chain
    // written out earlier in the file.
    const std::vector<std::string>& id_chain() override {
        const std::size_t start = pos_;
        if (take_tag(value_kind::identifier) == tag_chain) {
            const std::uint64_t number = take_varint("a chain number");
            if (number >= chains_.size())
                fail(VEXO_ERR_FILE_MALFORMED, "chain number " + std::to_string(number) +
                                                  " is not defined yet (" +
                                                  std::to_string(chains_.size()) + " are)");
            chain_number_ = static_cast<long>(number);
            return chains_[static_cast<std::size_t>(number)];
        }
        pos_ = start;
        std::vector<std::string> chain = written_chain();
        if (layout_ != layout_compact) {
            chain_number_ = -1;
            unnumbered_chain_ = std::move(chain);
            return unnumbered_chain_;
        }
        const auto defined =
            chain_numbers_.emplace(data_.substr(start, pos_ - start), chains_.size());
        value_start_ = start;
        if (!defined.second)
            fail(VEXO_ERR_FILE_MALFORMED,
                 "chain " + std::to_string(defined.first->second) + " written out again");
        chain_number_ = static_cast<long>(chains_.size());
        chains_.push_back(std::move(chain));
        return chains_.back();
    }

    long chain_number() const override { return chain_number_; }

    long integer() override {
        const unsigned char tag = take_tag(value_kind::integer);
        if (tag >= tag_small_integer)
            return unzigzag(tag & 0x7F);
        const std::uint64_t bits = take_varint("an integer");
        if (layout_ == layout_compact && bits < 0x80)
            not_shortest("an integer");
        return unzigzag(bits);
    }

    double real() override {
        std::uint64_t bits;
        if (take_tag(value_kind::real) == tag_integral_real) {
            bits = take_varint("a real");
            if (bits >= std::uint64_t(1) << 49)
                not_shortest("a real");
            return static_cast<double>(unzigzag(bits));
        }
        need(8, "a real");
        bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= std::uint64_t(byte_at(pos_ + static_cast<std::size_t>(i))) << (8 * i);
        pos_ += 8;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (layout_ == layout_compact && integral_real(value, bits))
            not_shortest("a real");
        return value;
    }

    std::string_view string() override {
        if (take_tag(value_kind::string) == tag_empty_string)
            return std::string_view();
        const std::size_t length = take_length("a string");
        if (layout_ == layout_compact && length == 0)
            not_shortest("a string");
        const std::string_view value(data_.data() + pos_, length);
        // The kernel's strings are C strings: a NUL would cut one short without a word.
        if (value.find('\0') != std::string_view::npos)
            fail(VEXO_ERR_FILE_MALFORMED, "a string holds a NUL byte");
        pos_ += length;
        return value;
    }

    bool boolean(const char*, const char*) override {
        const unsigned char tag = take_tag(value_kind::logical);
        if (tag != tag_logical)
            return tag == tag_true;
        if (layout_ == layout_compact)
            not_shortest("a logical");
        const unsigned value = take_byte("a logical");
        if (value > 1)
            fail(VEXO_ERR_FILE_MALFORMED,
                 "expected a logical 0 or 1, found " + std::to_string(value));
        return value == 1;
    }

    // Layout 1: the zigzag of the index, -1 for none. Layout 2: the index, or the null tag.
    long reference() override {
        if (take_tag(value_kind::reference) == tag_null)
            return -1;
        const std::uint64_t bits = take_varint("a reference");
        if (layout_ == layout_tagged)
            return unzigzag(bits);
        if (bits > static_cast<std::uint64_t>(std::numeric_limits<long>::max()))
            fail(VEXO_ERR_FILE_REFERENCE, "reference " + std::to_string(bits) + " past 2^63 - 1");
        return static_cast<long>(bits);
    }

    bool at_record_end() override { return pos_ == end_; }

    void skip_to_record_end() override { pos_ = end_; }

    void end_record() override {
        value_start_ = pos_;
        if (pos_ != end_)
            fail(VEXO_ERR_FILE_RECORD, "the record holds more than its class reads (" +
                                           byte_count(end_ - pos_) + " left)");
        in_record_ = false;
        end_ = data_.size();
    }

    void footer() override {
        at_footer_ = true;
        value_start_ = pos_;
        if (data_.size() - pos_ < sizeof binary_footer)
            fail(VEXO_ERR_FILE_TRUNCATED, "unexpected end of file reading the end marker");
        if (data_.compare(pos_, sizeof binary_footer, binary_footer, sizeof binary_footer) != 0)
            fail(VEXO_ERR_FILE_RECORD, "expected the end marker");
        pos_ += sizeof binary_footer;
        value_start_ = pos_;
        if (pos_ != data_.size())
            fail(VEXO_ERR_FILE_RECORD, "data follows the end marker");
    }

    // A value takes two bytes at least in layout 1, one in layout 2.
    std::size_t values_left() const override {
        return layout_ == layout_tagged ? (end_ - pos_) / 2 : end_ - pos_;
    }

    // The offset is that of the value being read, so that an error raised after a value was
    // read whole (a reference out of range) points at it.
    std::string where() const override {
        const std::string at = "byte " + std::to_string(value_start_);
        if (at_footer_)
            return at + ", end marker";
        if (record_ < 0)
            return at + ", header";
        return at + ", record " + std::to_string(record_);
    }

  private:
    [[noreturn]] void fail(int number, const std::string& what) const {
        sys_error(number, (where() + ": " + what).c_str());
    }

    [[noreturn]] void not_shortest(const char* what) const {
        fail(VEXO_ERR_FILE_MALFORMED, std::string(what) + " is not in its shortest form");
    }

    static std::string shown(const std::string& t) {
        return t.substr(0, 40) + (t.size() > 40 ? "..." : "");
    }

    unsigned byte_at(std::size_t at) const { return static_cast<unsigned char>(data_[at]); }

    // Within a record the end is the record's; elsewhere the file's.
    [[noreturn]] void past_end(const std::string& what) const {
        if (in_record_)
            fail(VEXO_ERR_FILE_TRUNCATED,
                 what + " runs past the end of the record (" + byte_count(end_ - pos_) + " left)");
        fail(VEXO_ERR_FILE_TRUNCATED,
             "unexpected end of file reading " + what + " (" + byte_count(end_ - pos_) + " left)");
    }

    void need(std::size_t n, const char* what) const {
        if (n > end_ - pos_)
            past_end(what);
    }

    unsigned take_byte(const char* what) {
        need(1, what);
        return byte_at(pos_++);
    }

    std::uint32_t take_fixed32(const char* what) {
        need(4, what);
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t(byte_at(pos_ + static_cast<std::size_t>(i))) << (8 * i);
        pos_ += 4;
        return value;
    }

    // Shortest form only, so that every value has one encoding.
    std::uint64_t take_varint(const char* what) {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned b = take_byte(what);
            if (shift == 63 && b > 1)
                fail(VEXO_ERR_FILE_MALFORMED, std::string(what) + " holds more than 64 bits");
            value |= std::uint64_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                if (b == 0 && shift > 0)
                    not_shortest(what);
                return value;
            }
        }
    }

    // A length followed by that many bytes, all of which must be there.
    std::size_t take_length(const char* what) {
        const std::uint64_t length = take_varint(what);
        if (length > end_ - pos_)
            past_end(std::string(what) + " of " + std::to_string(length) + " bytes");
        return static_cast<std::size_t>(length);
    }

    // The tag of a value of the wanted kind, taken. Every value starts here, so the failures
    // are kept out of its way.
    unsigned char take_tag(value_kind wanted) {
        value_start_ = pos_;
        if (pos_ != end_) {
            const unsigned char found = static_cast<unsigned char>(data_[pos_]);
            if (kind_of(found, layout_) == wanted) {
                ++pos_;
                return found;
            }
        }
        wrong_tag(wanted);
    }

    [[noreturn]] __attribute__((noinline)) void wrong_tag(value_kind wanted) const {
        if (pos_ == end_) {
            if (in_record_)
                fail(VEXO_ERR_FILE_MALFORMED, std::string("expected ") + kind_name(wanted) +
                                                  ", found the end of the record");
            past_end(kind_name(wanted));
        }
        const unsigned char found = static_cast<unsigned char>(data_[pos_]);
        const value_kind kind = kind_of(found, layout_);
        char unknown[40];
        std::snprintf(unknown, sizeof unknown, "an unknown tag 0x%02x", found);
        fail(VEXO_ERR_FILE_MALFORMED,
             std::string("expected ") + kind_name(wanted) + ", found " +
                 (kind != value_kind::unknown ? kind_name(kind) : unknown));
    }

    // Identifiers, most derived first, each one level below the one before, down to level 1.
    std::vector<std::string> written_chain() {
        std::vector<std::string> chain;
        unsigned previous_level = 0;
        for (;;) {
            if (take_tag(value_kind::identifier) != tag_identifier)
                fail(VEXO_ERR_FILE_MALFORMED, "a chain number inside a written chain");
            const std::size_t length = take_length("a class identifier");
            if (length == 0)
                fail(VEXO_ERR_FILE_MALFORMED, "a class identifier without a name");
            std::string id = data_.substr(pos_, length);
            pos_ += length;
            const unsigned level = take_byte("a class identifier's level");
            if (level < 1 || (previous_level != 0 && level != previous_level - 1))
                fail(VEXO_ERR_FILE_MALFORMED,
                     "class identifier '" + shown(id) + ":" + std::to_string(level) + "' where " +
                         (previous_level != 0 ? "level " + std::to_string(previous_level - 1)
                                              : std::string("a level of 1 or more")) +
                         " was expected");
            chain.push_back(std::move(id));
            if (level == 1)
                return chain;
            previous_level = level;
        }
    }

    const std::string& data_;
    std::size_t pos_ = 0;
    std::size_t end_;              // of the record being read, or of the file
    std::size_t value_start_ = 0;  // where the value being read starts
    long record_ = -1;             // the record being read (or last read); -1 in the header
    bool in_record_ = false;
    bool at_footer_ = false;
    binary_layout layout_ = written_layout;
    // Layout 2's chains, by number, and the number of each by its bytes.
    std::vector<std::vector<std::string>> chains_;
    std::unordered_map<std::string, std::size_t> chain_numbers_;
    long chain_number_ = -1;                     // of the chain read last, in layout 2
    std::vector<std::string> unnumbered_chain_;  // the chain read last, in layout 1
};

}  // namespace

std::unique_ptr<record_encoder> make_binary_encoder() {
    return std::make_unique<binary_encoder>();
}

std::unique_ptr<record_decoder> make_binary_decoder(const std::string& bytes) {
    return std::make_unique<binary_decoder>(bytes);
}

}  // namespace vexo_internal
