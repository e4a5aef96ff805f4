// The binary form of a file. Little-endian; every value is a one-byte tag and its payload, and
// every record starts with the length of its payload, so that each read is bounded by the
// record it belongs to as well as by the file. See docs/file-format-binary.md.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel_internal.hxx"

namespace vexo_internal {
namespace {

// The file's integers are 64-bit; the kernel holds them in a long.
static_assert(sizeof(long) == sizeof(std::int64_t), "a long must hold the file's integers");

constexpr char binary_magic[8] = {'V', 'E', 'X', 'O', 'B', 'I', 'N', '\0'};
constexpr char binary_footer[8] = {'V', 'E', 'X', 'O', 'E', 'N', 'D', '\0'};
constexpr unsigned char binary_layout = 1;
// Payload length, index, a one-letter identifier with its level, the first-attribute reference.
constexpr std::size_t smallest_record = 4 + 1 + 4 + 2;

enum value_tag : unsigned char {
    tag_integer = 1,
    tag_real = 2,
    tag_string = 3,
    tag_logical = 4,
    tag_reference = 5,
    tag_identifier = 6,
};

const char* tag_name(unsigned char tag) {
    switch (tag) {
        case tag_integer:
            return "an integer";
        case tag_real:
            return "a real";
        case tag_string:
            return "a string";
        case tag_logical:
            return "a logical";
        case tag_reference:
            return "a reference";
        case tag_identifier:
            return "a class identifier";
        default:
            return nullptr;
    }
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

class binary_encoder final : public record_encoder {
  public:
    void header(const file_header& h) override {
        out_.append(binary_magic, sizeof binary_magic);
        out_ += static_cast<char>(binary_layout);
        fixed32(static_cast<std::uint32_t>(h.version));
        fixed32(static_cast<std::uint32_t>(h.entity_count));
        fixed32(static_cast<std::uint32_t>(h.top_count));
        string(h.product_id.data(), h.product_id.size());
        string(h.release.data(), h.release.size());
        string(h.date.data(), h.date.size());
    }
    void begin_record(long index) override {
        record_start_ = out_.size();
        fixed32(0);  // the payload length, known at end_record
        varint(static_cast<std::uint64_t>(index));
    }
    void end_record() override {
        const std::size_t length = out_.size() - record_start_ - 4;
        if (length > 0xFFFFFFFFu)
            sys_error(VEXO_ERR_ARGUMENT,
                      "a record of more than 4 GiB cannot be written in the "
                      "binary form");
        for (int i = 0; i < 4; ++i)
            out_[record_start_ + static_cast<std::size_t>(i)] =
                static_cast<char>((length >> (8 * i)) & 0xFF);
        record_finished();
    }
    void footer() override { out_.append(binary_footer, sizeof binary_footer); }
    void id_level(const char* id, int level) override {
        out_ += static_cast<char>(tag_identifier);
        const std::size_t length = std::strlen(id);
        varint(length);
        out_.append(id, length);
        out_ += static_cast<char>(level);
    }
    void integer(long value) override {
        out_ += static_cast<char>(tag_integer);
        varint(zigzag(value));
    }
    void real(double value) override {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        out_ += static_cast<char>(tag_real);
        for (int i = 0; i < 8; ++i)
            out_ += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    void string(const char* text, std::size_t length) override {
        out_ += static_cast<char>(tag_string);
        varint(length);
        out_.append(text, length);
    }
    void boolean(bool value, const char*, const char*) override {
        out_ += static_cast<char>(tag_logical);
        out_ += static_cast<char>(value ? 1 : 0);
    }
    void reference(long index) override {
        out_ += static_cast<char>(tag_reference);
        varint(zigzag(index));
    }

  private:
    void fixed32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out_ += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    void varint(std::uint64_t value) {
        while (value >= 0x80) {
            out_ += static_cast<char>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        out_ += static_cast<char>(value);
    }

    std::size_t record_start_ = 0;
};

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
        if (layout != binary_layout)
            fail(VEXO_ERR_FILE_VERSION, "binary layout " + std::to_string(layout) +
                                            " is not the one this reader reads (" +
                                            std::to_string(binary_layout) + ")");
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
        if (static_cast<std::size_t>(h.entity_count) > remaining() / smallest_record)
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

    void begin_record(long index) override {
        record_ = index;
        value_start_ = pos_;
        const std::uint32_t length = take_fixed32("the record's length");
        if (length > data_.size() - pos_)
            fail(VEXO_ERR_FILE_TRUNCATED, "the record's length " + std::to_string(length) +
                                              " runs past the end of the file (" +
                                              byte_count(data_.size() - pos_) + " left)");
        end_ = pos_ + length;
        in_record_ = true;
        value_start_ = pos_;
        const std::uint64_t found = take_varint("the record's index");
        if (found != static_cast<std::uint64_t>(index))
            fail(VEXO_ERR_FILE_RECORD, "expected record " + std::to_string(index) +
                                           ", found record " + std::to_string(found));
    }

    std::vector<std::string> id_chain() override {
        std::vector<std::string> chain;
        unsigned previous_level = 0;
        for (;;) {
            take_tag(tag_identifier);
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

    long integer() override {
        take_tag(tag_integer);
        return unzigzag(take_varint("an integer"));
    }

    double real() override {
        take_tag(tag_real);
        need(8, "a real");
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= std::uint64_t(byte_at(pos_ + static_cast<std::size_t>(i))) << (8 * i);
        pos_ += 8;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    std::string string() override {
        take_tag(tag_string);
        const std::size_t length = take_length("a string");
        std::string value = data_.substr(pos_, length);
        // The kernel's strings are C strings: a NUL would cut one short without a word.
        if (value.find('\0') != std::string::npos)
            fail(VEXO_ERR_FILE_MALFORMED, "a string holds a NUL byte");
        pos_ += length;
        return value;
    }

    bool boolean(const char*, const char*) override {
        take_tag(tag_logical);
        const unsigned value = take_byte("a logical");
        if (value > 1)
            fail(VEXO_ERR_FILE_MALFORMED,
                 "expected a logical 0 or 1, found " + std::to_string(value));
        return value == 1;
    }

    long reference() override {
        take_tag(tag_reference);
        return unzigzag(take_varint("a reference"));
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

    std::size_t remaining() const override { return end_ - pos_; }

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
                    fail(VEXO_ERR_FILE_MALFORMED,
                         std::string(what) + " is not in its shortest form");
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

    void take_tag(unsigned char wanted) {
        value_start_ = pos_;
        if (pos_ == end_) {
            if (in_record_)
                fail(VEXO_ERR_FILE_MALFORMED,
                     std::string("expected ") + tag_name(wanted) + ", found the end of the record");
            past_end(tag_name(wanted));
        }
        const unsigned char found = static_cast<unsigned char>(data_[pos_]);
        if (found != wanted) {
            const char* name = tag_name(found);
            char unknown[40];
            std::snprintf(unknown, sizeof unknown, "an unknown tag 0x%02x", found);
            fail(VEXO_ERR_FILE_MALFORMED, std::string("expected ") + tag_name(wanted) + ", found " +
                                              (name != nullptr ? name : unknown));
        }
        ++pos_;
    }

    const std::string& data_;
    std::size_t pos_ = 0;
    std::size_t end_;              // of the record being read, or of the file
    std::size_t value_start_ = 0;  // where the value being read starts
    long record_ = -1;             // the record being read (or last read); -1 in the header
    bool in_record_ = false;
    bool at_footer_ = false;
};

}  // namespace

std::unique_ptr<record_encoder> make_binary_encoder() {
    return std::make_unique<binary_encoder>();
}

std::unique_ptr<record_decoder> make_binary_decoder(const std::string& bytes) {
    return std::make_unique<binary_decoder>(bytes);
}

}  // namespace vexo_internal
