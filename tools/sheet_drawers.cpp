#include "sheet_drawers.hxx"

#include <algorithm>
#include <cmath>
#include <limits>

#include "entity_printers.hxx"
#include "kepxpmi/att_kepxpmi_flagnote.hxx"
#include "kepxpmi/att_kepxpmi_roughness.hxx"
#include "kepxpmi/att_kepxpmi_text.hxx"
#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_dimension.hxx"
#include "kepxpmi/kepxpmi_dimension_info.hxx"
#include "kepxpmi/kepxpmi_flagnote_info.hxx"
#include "kepxpmi/kepxpmi_note.hxx"
#include "kepxpmi/kepxpmi_roughness_info.hxx"
#include "kepxpmi/kepxpmi_text_info.hxx"

namespace {

constexpr double line_height = 18.0;
// The kinds of datum target are used by number; 0 is a point.
constexpr datum_target_type point_target{0};

// A short text for a list: at most 32 characters, cut with an ellipsis.
std::string shortened(const std::string& text) {
    std::size_t at = 0, characters = 0;
    while (at < text.size() && characters < 32) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        ++characters;
    }
    return at < text.size() ? text.substr(0, at) + "\u2026" : text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    return lines;
}

// --- notes -----------------------------------------------------------------------------------

// A general note: its lines of text, as the note's info has them or, in the older form, the
// note itself. Never builds an info.
std::string draw_text_note(const ENTITY& entity, sheet_pen& pen) {
    const ATTRIB_KEPXPMI_TEXT& note = static_cast<const ATTRIB_KEPXPMI_TEXT&>(entity);
    const std::string text = note.get_info() != nullptr
                                 ? sheet_pen::utf8(note.get_info()->GetText())
                             : note.get_text() != nullptr ? note.get_text()
                                                          : "";
    double y = sheet_pen::text_size;
    for (const std::string& line : lines_of(text)) {
        pen.text(0, y, line);
        y += line_height;
    }
    return "note \"" + shortened(text) + "\"";
}

// A flag note: its text in a flag, a box with a pointed end.
std::string draw_flag_note(const ENTITY& entity, sheet_pen& pen) {
    const KEPXPMI_FLAGNOTE_INFO* info =
        static_cast<const ATTRIB_KEPXPMI_FLAGNOTE&>(entity).get_info();
    const std::string text = info != nullptr ? sheet_pen::utf8(info->GetText()) : "";
    const double width = std::max(sheet_pen::text_width(text), 10.0) + 12;
    const double height = 24;
    pen.path("M0 0H" + svg_number(width) + "L" + svg_number(width + 10) + " " +
                 svg_number(height / 2) + "L" + svg_number(width) + " " + svg_number(height) +
                 "H0Z",
             0, 0, width + 10, height);
    pen.text(width / 2, 17, text, sheet_pen::text_size, "middle");
    return "flag note \"" + shortened(text) + "\"";
}

// --- datums --------------------------------------------------------------------------------

// A datum feature symbol: the label in a square, joined to the filled triangle that stands on the
// feature.
std::string draw_datum(const ENTITY& entity, sheet_pen& pen) {
    const KEPXPMI_DATUM& datum = static_cast<const KEPXPMI_DATUM&>(entity);
    const std::string label = datum.get_label() != nullptr ? datum.get_label() : "";
    const double side = std::max(sheet_pen::text_width(label) + 12, 26.0);
    pen.rectangle(0, 0, side, 26);
    pen.text(side / 2, 18, label, sheet_pen::text_size, "middle");
    pen.line(side / 2, 26, side / 2, 40);
    pen.path("M" + svg_number(side / 2 - 8) + " 52L" + svg_number(side / 2 + 8) + " 52L" +
                 svg_number(side / 2) + " 40Z",
             side / 2 - 8, 40, 16, 12, true);
    return "datum " + label;
}

// A datum target symbol: a circle halved, the target's name in the lower half; a cross for a
// point target; the target's note beside it.
std::string draw_datum_target(const ENTITY& entity, sheet_pen& pen) {
    const KEPXPMI_DATUMTGT& target = static_cast<const KEPXPMI_DATUMTGT&>(entity);
    const std::string name = target.get_name() != nullptr ? target.get_name() : "";
    const std::string note = target.get_note() != nullptr ? target.get_note() : "";
    const double r = std::max(sheet_pen::text_width(name) / 2 + 8, 20.0);
    pen.circle(r, r, r);
    pen.line(0, r, 2 * r, r);
    pen.text(r, r + 16, name, sheet_pen::text_size, "middle");
    double x = 2 * r + 8;
    if (target.get_datum_target_type() == point_target) {
        pen.line(x, r - 6, x + 12, r + 6);
        pen.line(x, r + 6, x + 12, r - 6);
        x += 20;
    }
    if (!note.empty())
        pen.text(x, r + 4, note, sheet_pen::small_size);
    return "datum target " + name;
}

// --- dimensions ------------------------------------------------------------------------------

// An arrowhead at (x, y) pointing along dx (+1 right, -1 left).
void arrowhead(sheet_pen& pen, double x, double y, double dx) {
    const double back = x - 8 * dx;
    pen.path("M" + svg_number(x) + " " + svg_number(y) + "L" + svg_number(back) + " " +
                 svg_number(y - 3) + "L" + svg_number(back) + " " + svg_number(y + 3) + "Z",
             std::min(x, back), y - 3, 8, 6, true);
}

const char* value_prefix(dimension_subtype subtype) {
    switch (subtype) {
        case dimension_subtype_diameter:
            return "\u00D8";
        case dimension_subtype_radius:
            return "R";
        default:
            return "";
    }
}

// The dimension as a drawing writes it: the note's prefix, the nominal value (with its unit
// sign for an angle) and the tolerance (stacked limits, a boxed basic value, a reference value
// in parentheses), the note's suffix; its upper and lower parts above and below; the hole
// callout below that. A fake dimension text stands in for the value.
std::string draw_dimension(const ENTITY& entity, sheet_pen& pen) {
    const KEPXPMI_DIMENSION& dimension = static_cast<const KEPXPMI_DIMENSION&>(entity);
    const KEPXPMI_DIMENSION_INFO* info = dimension.get_record();
    const KEPXPMI_NOTE* note = info != nullptr ? info->GetPMINote() : nullptr;
    const auto part = [](const wchar_t* text) { return sheet_pen::utf8(text); };
    const double value = dimension.get_dimension_value();
    const double upper = dimension.get_dimtol_upper_limit();
    const double lower = dimension.get_dimtol_lower_limit();
    const double value_decimals = dimension.get_dimval_precision();
    const double tolerance_decimals = dimension.get_dimtol_precision();
    const dimension_type type = dimension.get_dimension_type();
    const std::string unit =
        dimension.get_dimension_subtype() == dimension_subtype_angle ? "\u00B0" : "";
    const std::string fake = info != nullptr ? part(info->GetFakeDimensionAlphanumricValue()) : "";
    const bool has_value = value != std::numeric_limits<double>::max();

    const double baseline = 34;
    double x = 0;
    const auto write = [&](const std::string& text) {
        if (!text.empty())
            x += pen.text(x, baseline, text) + 4;
    };
    if (note != nullptr)
        write(part(note->GetPrefixNote()));
    if (note != nullptr)
        write(part(note->GetBeforeNote()));
    const double value_start = x;
    std::string shown;
    if (!fake.empty()) {
        shown = fake;
        write(fake);
    } else if (type == dimension_type_limits && has_value) {
        // The limits of size, the larger above the smaller.
        const std::string high = decimal_text(value + upper, tolerance_decimals) + unit;
        const std::string low = decimal_text(value + lower, tolerance_decimals) + unit;
        const double width =
            std::max(pen.text(x, baseline - 8, high), pen.text(x, baseline + 8, low));
        shown = high + "/" + low;
        x += width + 4;
    } else {
        const std::string nominal =
            value_prefix(dimension.get_dimension_subtype()) +
            (has_value ? decimal_text(value, value_decimals) : std::string("?")) + unit;
        shown = nominal;
        if (type == dimension_type_reference) {
            write("(" + nominal + ")");
        } else if (type == dimension_type_basic) {
            const double width = pen.text(x + 4, baseline, nominal);
            pen.rectangle(x, baseline - 16, width + 8, 22);
            x += width + 12;
        } else {
            write(nominal);
        }
        const std::string alphanumeric_upper = part(dimension.get_alphanum_tol_upper_val());
        const std::string alphanumeric_lower = part(dimension.get_alphanum_tol_lower_val());
        if (type == dimension_type_plus_minus && upper == -lower && upper != 0) {
            write("\u00B1" + decimal_text(upper, tolerance_decimals) + unit);
        } else if (type == dimension_type_plus_minus) {
            const std::string high = decimal_text(upper, tolerance_decimals, true) + unit;
            const std::string low = decimal_text(lower, tolerance_decimals, true) + unit;
            const double width = std::max(pen.text(x, baseline - 7, high, sheet_pen::small_size),
                                          pen.text(x, baseline + 5, low, sheet_pen::small_size));
            shown += " " + high + "/" + low;
            x += width + 4;
        }
        if (!alphanumeric_upper.empty() || !alphanumeric_lower.empty())
            write(alphanumeric_upper +
                  (alphanumeric_lower.empty() ? "" : "/" + alphanumeric_lower));
    }
    if (note != nullptr) {
        write(part(note->GetAfterNote()));
        write(part(note->GetSuffixNote()));
        const std::string above = part(note->GetUpperNote());
        if (!above.empty())
            pen.text(value_start, baseline - 20, above, sheet_pen::small_size);
    }
    // The dimension line below the text, with its arrows.
    const double width = std::max(x - 4, 40.0);
    const double line_y = baseline + 16;
    pen.line(0, line_y, width, line_y);
    arrowhead(pen, 0, line_y, -1);
    arrowhead(pen, width, line_y, 1);
    double y = line_y + 16;
    const std::string below = note != nullptr ? part(note->GetLowerNote()) : "";
    const std::string callout = info != nullptr ? part(info->GetHoleCalloutAlphanumricValue()) : "";
    for (const std::string& text : {below, callout}) {
        if (!text.empty()) {
            pen.text(0, y, text);
            y += line_height;
        }
    }
    return "dimension " + shown;
}

// --- roughness -------------------------------------------------------------------------------

// The roughness symbol: a short leg and a long one meeting at the surface, a bar closing it when
// material is to be removed, a circle in it when material must not be, a circle at the corner
// when the symbol applies all around, and the texts below the bar that carries them.
std::string draw_roughness(const ENTITY& entity, sheet_pen& pen) {
    const ATTRIB_KEPXPMI_ROUGHNESS& roughness =
        static_cast<const ATTRIB_KEPXPMI_ROUGHNESS&>(entity);
    const KEPXPMI_ROUGHNESS_INFO* info = roughness.get_record();
    std::vector<std::string> fields;
    for (int i = 0; i < roughness.get_field_count(); ++i) {
        const wchar_t* wide = info != nullptr ? info->GetFieldAt(i) : nullptr;
        const char* narrow = roughness.get_field_at(i);
        fields.push_back(wide != nullptr ? sheet_pen::utf8(wide) : narrow != nullptr ? narrow : "");
    }
    // The vertex on the surface at (12, 42); the long leg rises at 60 degrees to (34, 4).
    pen.line(0, 21, 12, 42);
    pen.line(12, 42, 34, 4);
    if (roughness.get_obtention_type() == roughness_obtention_material_removal)
        pen.line(0, 21, 24, 21);
    if (roughness.get_obtention_type() == roughness_obtention_no_material_removal)
        pen.circle(12, 30, 6);
    double width = 0;
    double y = 20;
    for (const std::string& field : fields) {
        width = std::max(width, pen.text(38, y, field));
        y += line_height;
    }
    if (width > 0)
        pen.line(34, 4, 38 + width + 4, 4);
    if (roughness.get_applicability_type() == roughness_applicability_all_around)
        pen.circle(34, 4, 4);
    return "roughness " + (fields.empty() ? std::string("symbol") : shortened(fields[0]));
}

}  // namespace

const std::vector<sheet_drawer>& sheet_drawers() {
    static const std::vector<sheet_drawer> drawers = {
        {is_ATTRIB_KEPXPMI_TEXT, draw_text_note}, {is_ATTRIB_KEPXPMI_FLAGNOTE, draw_flag_note},
        {is_KEPXPMI_DATUM, draw_datum},           {is_KEPXPMI_DATUMTGT, draw_datum_target},
        {is_KEPXPMI_DIMENSION, draw_dimension},   {is_ATTRIB_KEPXPMI_ROUGHNESS, draw_roughness},
    };
    return drawers;
}
