#pragma once

#include <string>

#include "vexo/entity.hxx"

// Draws one annotation symbol in SVG, in its own coordinates (pixels, y downwards, the symbol
// starting at 0, 0), and keeps the box that holds what it drew, so that the sheet can place
// the symbol. Lines are black and thin, as on a drawing; texts are in a monospaced face, whose
// widths the pen knows well enough to size frames around them.
class sheet_pen {
  public:
    static constexpr double text_size = 14.0;
    static constexpr double small_size = 10.0;

    void line(double x1, double y1, double x2, double y2);
    void rectangle(double x, double y, double width, double height);
    void circle(double cx, double cy, double r, bool filled = false);
    // An SVG path, with the box it lies in (the pen does not parse it).
    void path(const std::string& d, double x, double y, double width, double height,
              bool filled = false);
    // A line of text with its baseline at y, starting at x ("start"), centred on it ("middle")
    // or ending at it ("end"); answers its width.
    double text(double x, double y, const std::string& utf8, double size = text_size,
                const char* anchor = "start");

    // The width of a line of text, about: monospaced glyphs are 0.6 of the size wide.
    static double text_width(const std::string& utf8, double size = text_size);
    // Wide text as UTF-8; "" for null.
    static std::string utf8(const wchar_t* wide);

    const std::string& svg() const { return svg_; }
    double right() const { return right_; }
    double bottom() const { return bottom_; }
    double left() const { return left_; }
    double top() const { return top_; }
    bool empty() const { return svg_.empty(); }

  private:
    void extend(double x1, double y1, double x2, double y2);

    std::string svg_;
    double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    bool extended_ = false;
};

// Text for an SVG document: XML's special characters escaped, bytes that are not UTF-8 and
// control characters that XML does not allow replaced by U+FFFD.
std::string xml_text(const std::string& text);

// A number as SVG writes it: at most two decimals.
std::string svg_number(double value);
