/*
 * Builds the bytes of binary files, piece by piece in either of two layouts, or whole from a
 * hand-made text file. from_text splits the text into tokens, lets layout2_values choose the
 * encoding of each value from its look, and puts the length of each record's joined values in
 * front of them. The reading position and the chains already written last for the whole file, so
 * tokens must be taken strictly in order.
 */
#include "binary_file.hxx"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace bin {

// Lowest byte first: 3500, which is 0x0DAC, becomes AC 0D 00 00.
std::string u32(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes AC 02, and 0
// still takes one byte.
std::string varint(std::uint64_t value) {
    std::string out;
    for (; value >= 0x80; value >>= 7)
        out += static_cast<char>((value & 0x7F) | 0x80);
    return out + static_cast<char>(value);
}

// Folds the sign into the lowest bit so that small negatives stay short: 0, -1, 1, -2 become 0, 1,
// 2, 3. Complementing before doubling keeps even the lowest long in range.
std::uint64_t zigzag(long value) {
    return value < 0 ? 2 * ~static_cast<std::uint64_t>(value) + 1
                     : 2 * static_cast<std::uint64_t>(value);
}

std::string ident(const std::string& id, int level) {
    return '\x06' + varint(id.size()) + id + static_cast<char>(level);
}

namespace {

std::string header_in(char layout, std::uint32_t version, std::uint32_t entities, std::uint32_t top,
                      const std::string& product_id, const std::string& release,
                      const std::string& date, std::string (*str)(const std::string&)) {
    return magic + layout + u32(version) + u32(entities) + u32(top) + str(product_id) +
           str(release) + str(date);
}

std::string ieee_bytes(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
}

}  // namespace

namespace layout1 {

std::string integer(long value) {
    return '\x01' + varint(zigzag(value));
}

std::string real(double value) {
    return '\x02' + ieee_bytes(value);
}

std::string str(const std::string& text) {
    return '\x03' + varint(text.size()) + text;
}

// Takes a whole byte, so a file can hold a logical that is neither 0 nor 1.
std::string logical(int byte) {
    return std::string(1, '\x04') + static_cast<char>(byte);
}

std::string ref(long index) {
    return '\x05' + varint(zigzag(index));
}

std::string header(std::uint32_t version, std::uint32_t entities, std::uint32_t top,
                   const std::string& product, const std::string& release,
                   const std::string& date) {
    return header_in('\x01', version, entities, top, product, release, date, str);
}

std::string record(long index, const std::string& values) {
    const std::string payload = varint(static_cast<std::uint64_t>(index)) + values;
    return u32(static_cast<std::uint32_t>(payload.size())) + payload;
}

}  // namespace layout1

namespace layout2 {

std::string integer(long value) {
    // Zigzag values below 0x80, thus -64 to 63, fit in one byte whose top bit tells them from the
    // tags, which are all below 0x80: 5 becomes 8A. 64 needs the tag and gives 01 80 01.
    const std::uint64_t bits = zigzag(value);
    return bits < 0x80 ? std::string(1, static_cast<char>(0x80 | bits)) : '\x01' + varint(bits);
}

std::string real(double value) {
    const double limit = 281474976710656.0;  // 2^48
    // A whole number goes as a varint, so 2.0 becomes 08 04. The range test must come before the
    // cast, which is undefined for NaN and for values no long can hold. Negative zero keeps the
    // full form because an integer would lose its sign.
    if (value >= -limit && value < limit &&
        value == static_cast<double>(static_cast<long>(value)) &&
        !(value == 0 && std::signbit(value)))
        return '\x08' + varint(zigzag(static_cast<long>(value)));
    return '\x02' + ieee_bytes(value);
}

std::string str(const std::string& text) {
    return text.empty() ? std::string("\x0A") : '\x03' + varint(text.size()) + text;
}

std::string logical(bool value) {
    return value ? "\x0C" : "\x0B";
}

std::string ref(long index) {
    return index < 0 ? std::string("\x09") : '\x05' + varint(static_cast<std::uint64_t>(index));
}

std::string chain(std::uint64_t number) {
    return '\x07' + varint(number);
}

std::string header(std::uint32_t version, std::uint32_t entities, std::uint32_t top,
                   const std::string& product, const std::string& release,
                   const std::string& date) {
    return header_in('\x02', version, entities, top, product, release, date, str);
}

std::string record(const std::string& values) {
    return varint(values.size()) + values;
}

}  // namespace layout2

namespace {

// The tokens of a text file, a string's bytes kept whole.
class text_tokens {
  public:
    explicit text_tokens(const std::string& text) : text_(text) {}

    std::string next() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n'))
            ++at_;
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '\n')
            ++at_;
        if (start == at_)
            throw std::invalid_argument("the text file ends early");
        return text_.substr(start, at_ - start);
    }

    // A string value: "@<length>", one space, the bytes.
    std::string string_after(const std::string& token) {
        // The position is on the one space after the token. The bytes are taken by count, so
        // spaces, line ends or a # inside the string do not end it.
        const std::size_t length = std::stoul(token.substr(1));
        const std::string bytes = text_.substr(at_ + 1, length);
        at_ += 1 + length;
        return bytes;
    }

  private:
    const std::string& text_;
    std::size_t at_ = 0;
};

template <class Number>
Number number(const std::string& token) {
    Number value{};
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must be a number that fits: "12x" throws, and so does "-1" for the unsigned
    // header fields.
    if (result.ec != std::errc() || result.ptr != token.data() + token.size())
        throw std::invalid_argument("not a number: " + token);
    return value;
}

// Values of a layout-2 file, which numbers each identifier chain when it is first written out.
class layout2_values {
  public:
    std::string of(text_tokens& tokens, const std::string& token) {
        if (token[0] == '@')
            return layout2::str(tokens.string_after(token));
        if (token[0] == '$')
            return layout2::ref(number<long>(token.substr(1)));
        if (token == "T" || token == "F")
            return layout2::logical(token == "T");
        // Tested before the reals, since an identifier such as test_zone_modifier_holder:1 holds
        // an e and would be taken for one.
        const std::size_t colon = token.rfind(':');
        if (colon != std::string::npos)
            return identifier(token.substr(0, colon), number<int>(token.substr(colon + 1)));
        if (token.find_first_of(".e") != std::string::npos ||
            token.find("inf") != std::string::npos || token.find("nan") != std::string::npos)
            return layout2::real(number<double>(token));
        return layout2::integer(number<long>(token));
    }

  private:
    // Nothing until the chain reaches level 1; then the chain, or its number.
    std::string identifier(const std::string& id, int level) {
        chain_ += ident(id, level);
        if (level != 1)
            return std::string();
        // The number is the map's size before the insertion, so new chains get 0, 1, 2 and so on;
        // for a known chain emplace changes nothing and gives the earlier number.
        const auto defined = chains_.emplace(chain_, chains_.size());
        std::string written = defined.second ? chain_ : layout2::chain(defined.first->second);
        chain_.clear();
        return written;
    }

    std::string chain_;
    std::map<std::string, std::uint64_t> chains_;
};

}  // namespace

std::string from_text(const std::string& text) {
    text_tokens tokens(text);
    if (tokens.next() != "VEXO" || tokens.next() != "TEXT")
        throw std::invalid_argument("not a text file");
    // The counts are copied as written and not compared with the records, so a file with wrong
    // counts reaches the reader unchanged.
    const auto version = number<std::uint32_t>(tokens.next());
    const auto entities = number<std::uint32_t>(tokens.next());
    const auto top = number<std::uint32_t>(tokens.next());
    std::string strings[3];
    for (std::string& s : strings)
        s = tokens.string_after(tokens.next());
    std::string out = layout2::header(version, entities, top, strings[0], strings[1], strings[2]);
    layout2_values written;
    // The token taken here is the record's "-0" or the like, which is dropped because layout-2
    // records carry no index.
    for (std::string token = tokens.next(); token != "End-of-VEXO-data"; token = tokens.next()) {
        std::string values;
        for (std::string t = tokens.next(); t != "#"; t = tokens.next())
            values += written.of(tokens, t);
        out += layout2::record(values);
    }
    return out + footer;
}

}  // namespace bin
