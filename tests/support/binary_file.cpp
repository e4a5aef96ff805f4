#include "binary_file.hxx"

#include <charconv>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace bin {

std::string u32(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string varint(std::uint64_t value) {
    std::string out;
    for (; value >= 0x80; value >>= 7)
        out += static_cast<char>((value & 0x7F) | 0x80);
    return out + static_cast<char>(value);
}

std::uint64_t zigzag(long value) {
    return value < 0 ? 2 * ~static_cast<std::uint64_t>(value) + 1
                     : 2 * static_cast<std::uint64_t>(value);
}

std::string integer(long value) {
    return '\x01' + varint(zigzag(value));
}

std::string real(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return '\x02' + u32(static_cast<std::uint32_t>(bits)) +
           u32(static_cast<std::uint32_t>(bits >> 32));
}

std::string str(const std::string& text) {
    return '\x03' + varint(text.size()) + text;
}

std::string logical(int byte) {
    return std::string(1, '\x04') + static_cast<char>(byte);
}

std::string ref(long index) {
    return '\x05' + varint(zigzag(index));
}

std::string ident(const std::string& id, int level) {
    return '\x06' + varint(id.size()) + id + static_cast<char>(level);
}

std::string header(std::uint32_t version, std::uint32_t entities, std::uint32_t top,
                   const std::string& product, const std::string& release,
                   const std::string& date) {
    return magic + '\x01' + u32(version) + u32(entities) + u32(top) + str(product) + str(release) +
           str(date);
}

std::string record(long index, const std::string& values) {
    const std::string payload = varint(static_cast<std::uint64_t>(index)) + values;
    return u32(static_cast<std::uint32_t>(payload.size())) + payload;
}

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
    if (result.ec != std::errc() || result.ptr != token.data() + token.size())
        throw std::invalid_argument("not a number: " + token);
    return value;
}

std::string value_of(text_tokens& tokens, const std::string& token) {
    if (token[0] == '@')
        return str(tokens.string_after(token));
    if (token[0] == '$')
        return ref(number<long>(token.substr(1)));
    const std::size_t colon = token.rfind(':');
    if (colon != std::string::npos)
        return ident(token.substr(0, colon), number<int>(token.substr(colon + 1)));
    if (token.find_first_of(".e") != std::string::npos || token.find("inf") != std::string::npos ||
        token.find("nan") != std::string::npos)
        return real(number<double>(token));
    return integer(number<long>(token));
}

}  // namespace

std::string from_text(const std::string& text) {
    text_tokens tokens(text);
    if (tokens.next() != "VEXO" || tokens.next() != "TEXT")
        throw std::invalid_argument("not a text file");
    const auto version = number<std::uint32_t>(tokens.next());
    const auto entities = number<std::uint32_t>(tokens.next());
    const auto top = number<std::uint32_t>(tokens.next());
    std::string strings[3];
    for (std::string& s : strings)
        s = tokens.string_after(tokens.next());
    std::string out = header(version, entities, top, strings[0], strings[1], strings[2]);
    for (std::string token = tokens.next(); token != "End-of-VEXO-data"; token = tokens.next()) {
        const long index = -number<long>(token);
        std::string values;
        for (std::string t = tokens.next(); t != "#"; t = tokens.next())
            values += value_of(tokens, t);
        out += record(index, values);
    }
    return out + footer;
}

}  // namespace bin
