/*
 * Builds up one symbol as a string of SVG elements while a bounding box grows around them. Each
 * drawing method appends its element to the string and hands the element's box to extend, so the
 * two must change together. Numbers go through svg_number and text through xml_text, which checks
 * the UTF-8 with utf8_sequence; path data is written as the caller gave it. Text boxes rest on an
 * estimated glyph width, not on font metrics.
 */
#include "sheet_pen.hxx"

#include <algorithm>
#include <cstdio>

#include "vexo/memory.hxx"
#include "vexo/widetext.hxx"

namespace {

// The length of the UTF-8 sequence that starts `text` at `at`, or 0 when none does that
// encodes a character XML allows: no overlong forms, surrogates, U+FFFE or U+FFFF.
std::size_t utf8_sequence(const std::string& text, std::size_t at) {
    // The cast keeps bytes from 0x80 up positive where char is signed; the range tests below rely
    // on it.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // 0xC0 and 0xC1 could only start overlong forms and 0xF5 and above would pass U+10FFFF, so
    // they give 0, as a stray continuation byte does.
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    }
    // These leads narrow the range of the second byte: 0xE0 0x80 would be overlong, 0xED 0xA0
    // starts the surrogates, 0xF4 0x90 lies past U+10FFFF.
    const unsigned char second = length > 1 ? byte(at + 1) : 0;
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90) ||
        (lead == 0xEF && second == 0xBF && byte(at + 2) >= 0xBE))
        return 0;
    return length;
}

// Counts the bytes that are not continuation bytes: 0xC3 0xA9 is one code point.
std::size_t code_points(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

}  // namespace

std::string xml_text(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_sequence(text, at);
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (length == 0 || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')) {
            out += "\xEF\xBF\xBD";
            // A bad byte is skipped alone, so 0xE2 0x82 at the end of the text gives two
            // replacements, and a good character after a bad byte is kept.
            at += std::max<std::size_t>(length, 1);
            continue;
        }
        switch (text[at]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

std::string svg_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string number = text;
    // 12.50 becomes 12.5. The dot stops the search, so 100.00 keeps its whole part and then loses
    // the dot. -0.001 prints as -0.00 and ends as 0.
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.')
        number.pop_back();
    return number == "-0" ? "0" : number;
}

void sheet_pen::extend(double x1, double y1, double x2, double y2) {
    // The first box replaces the initial zeros; merging with them would stretch the box to the
    // origin. Expects x1 <= x2 and y1 <= y2.
    if (!extended_) {
        left_ = x1, top_ = y1, right_ = x2, bottom_ = y2;
        extended_ = true;
        return;
    }
    left_ = std::min(left_, x1);
    top_ = std::min(top_, y1);
    right_ = std::max(right_, x2);
    bottom_ = std::max(bottom_, y2);
}

void sheet_pen::line(double x1, double y1, double x2, double y2) {
    svg_ += "<line x1=\"" + svg_number(x1) + "\" y1=\"" + svg_number(y1) + "\" x2=\"" +
            svg_number(x2) + "\" y2=\"" + svg_number(y2) + "\"/>";
    extend(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

void sheet_pen::rectangle(double x, double y, double width, double height) {
    svg_ += "<rect x=\"" + svg_number(x) + "\" y=\"" + svg_number(y) + "\" width=\"" +
            svg_number(width) + "\" height=\"" + svg_number(height) + "\"/>";
    extend(x, y, x + width, y + height);
}

void sheet_pen::circle(double cx, double cy, double r, bool filled) {
    svg_ += "<circle cx=\"" + svg_number(cx) + "\" cy=\"" + svg_number(cy) + "\" r=\"" +
            svg_number(r) + "\"" + (filled ? " class=\"filled\"" : "") + "/>";
    extend(cx - r, cy - r, cx + r, cy + r);
}

void sheet_pen::path(const std::string& d, double x, double y, double width, double height,
                     bool filled) {
    svg_ += "<path d=\"" + d + "\"" + (filled ? " class=\"filled\"" : "") + "/>";
    extend(x, y, x + width, y + height);
}

double sheet_pen::text(double x, double y, const std::string& utf8, double size,
                       const char* anchor) {
    const double width = text_width(utf8, size);
    const std::string anchor_text = anchor;
    // The box needs the left edge whatever the anchor: a text 40 wide centred on 100 starts at 80.
    const double start = anchor_text == "middle" ? x - width / 2
                         : anchor_text == "end"  ? x - width
                                                 : x;
    svg_ += "<text x=\"" + svg_number(x) + "\" y=\"" + svg_number(y) + "\"";
    if (anchor_text != "start")
        svg_ += " text-anchor=\"" + anchor_text + "\"";
    // Text of the default size carries no font-size and takes it from the document around it.
    if (size != text_size)
        svg_ += " style=\"font-size:" + svg_number(size) + "px\"";
    svg_ += ">" + xml_text(utf8) + "</text>";
    // Ascenders reach about 0.8 of the size above the baseline, descenders 0.25 below.
    extend(start, y - 0.8 * size, start + width, y + 0.25 * size);
    return width;
}

double sheet_pen::text_width(const std::string& utf8, double size) {
    return 0.6 * size * static_cast<double>(code_points(utf8));
}

std::string sheet_pen::utf8(const wchar_t* wide) {
    if (wide == nullptr)
        return "";
    char* encoded = nullptr;
    make_utf8_then_encode(wide, encoded);
    // The text is copied before the encoder's buffer is released.
    std::string text = encoded != nullptr ? encoded : "";
    vexo_delete_array(encoded);
    return text;
}
