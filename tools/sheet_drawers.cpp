/*
 * Draws annotation entities as small symbols on a sheet_pen, each in coordinates of its own with y
 * growing downwards, and answers a short name for what was drawn. sheet_drawers pairs a type test
 * with the function that draws that type; the functions cast the entity without checking, so the
 * test has to have succeeded first. Text widths returned by the pen carry the layout from left to
 * right: each piece is placed where the one before it ended. No state is kept between drawings,
 * and missing texts and infos are mostly drawn as empty ones.
 */
#include "sheet_drawers.hxx"

#include <algorithm>
#include <cmath>
#include <limits>

#include "entity_printers.hxx"
#include "kepxpmi/att_kepxpmi_flagnote.hxx"
#include "kepxpmi/att_kepxpmi_geom_tol.hxx"
#include "kepxpmi/att_kepxpmi_geom_tol_row.hxx"
#include "kepxpmi/att_kepxpmi_roughness.hxx"
#include "kepxpmi/att_kepxpmi_text.hxx"
#include "kepxpmi/att_kepxpmi_zone_modifier.hxx"
#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_dimension.hxx"
#include "kepxpmi/kepxpmi_dimension_info.hxx"
#include "kepxpmi/kepxpmi_dref.hxx"
#include "kepxpmi/kepxpmi_drf.hxx"
#include "kepxpmi/kepxpmi_flagnote_info.hxx"
#include "kepxpmi/kepxpmi_note.hxx"
#include "kepxpmi/kepxpmi_roughness_info.hxx"
#include "kepxpmi/kepxpmi_text_info.hxx"

namespace {

// Distance between the baselines of stacked lines, used for notes, roughness fields and the texts
// below a dimension.
constexpr double line_height = 18.0;
// The kinds of datum target are used by number; 0 is a point.
constexpr datum_target_type point_target{0};

// A short text for a list: at most 32 characters, cut with an ellipsis.
std::string shortened(const std::string& text) {
    // at counts bytes and characters counts UTF-8 characters, so that the cut cannot fall inside
    // one.
    std::size_t at = 0, characters = 0;
    while (at < text.size() && characters < 32) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        ++characters;
    }
    // A text of exactly 32 characters has been read to its end and comes back whole; one of 33
    // keeps its first 32 and gains the ellipsis.
    return at < text.size() ? text.substr(0, at) + "\u2026" : text;
}

// Splits at each newline and keeps empty lines: "A\n\nB" gives "A", "" and "B". The result has at
// least one line, even for an empty text.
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
    // The info's text takes precedence over the note's own; with neither, the note is drawn as one
    // empty line.
    const std::string text = note.get_info() != nullptr
                                 ? sheet_pen::utf8(note.get_info()->GetText())
                             : note.get_text() != nullptr ? note.get_text()
                                                          : "";
    // y is a baseline, so the first line starts one text size down to keep its letters below y =
    // 0.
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
    // The box leaves 6 on either side of the text and is at least 22 wide, so an empty flag still
    // has a shape. A text 30 wide gives a box of 42 with its tip at 52.
    const double width = std::max(sheet_pen::text_width(text), 10.0) + 12;
    const double height = 24;
    // Runs along the top edge, out to the tip at half height, back to the lower right corner and
    // along the bottom. The numbers after the path are the box it fills, which has to include the
    // 10 of the tip.
    pen.path("M0 0H" + svg_number(width) + "L" + svg_number(width + 10) + " " +
                 svg_number(height / 2) + "L" + svg_number(width) + " " + svg_number(height) +
                 "H0Z",
             0, 0, width + 10, height);
    // Centred in the box alone, without counting the pointed end.
    pen.text(width / 2, 17, text, sheet_pen::text_size, "middle");
    return "flag note \"" + shortened(text) + "\"";
}

// --- datums --------------------------------------------------------------------------------

// A datum feature symbol: the label in a square, joined to the filled triangle that stands on the
// feature.
std::string draw_datum(const ENTITY& entity, sheet_pen& pen) {
    const KEPXPMI_DATUM& datum = static_cast<const KEPXPMI_DATUM&>(entity);
    const std::string label = datum.get_label() != nullptr ? datum.get_label() : "";
    // Only the width grows with the label: one 20 wide gives a frame of 32 by 26, a narrow one the
    // square of 26 by 26.
    const double side = std::max(sheet_pen::text_width(label) + 12, 26.0);
    pen.rectangle(0, 0, side, 26);
    pen.text(side / 2, 18, label, sheet_pen::text_size, "middle");
    // The stem leaves the middle of the lower edge at y = 26 and meets the triangle's tip at y =
    // 40; the triangle's base lies at y = 52.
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
    // The circle grows with the name, which has to fit beside the halving line: a name 30 wide
    // gives a radius of 23, a short one the least, 20.
    const double r = std::max(sheet_pen::text_width(name) / 2 + 8, 20.0);
    pen.circle(r, r, r);
    pen.line(0, r, 2 * r, r);
    pen.text(r, r + 16, name, sheet_pen::text_size, "middle");
    // x is the next free place to the right of the circle. At radius 20 the note starts at 48, or
    // at 68 when the cross, 12 wide with a gap of 8, comes first.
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

// --- feature control frames ------------------------------------------------------------------

constexpr double cell = 26.0;  // a frame's row height, and its symbol compartment's width

// A coordinate pair as path data writes it, "x y".
std::string point(double x, double y) {
    return svg_number(x) + " " + svg_number(y);
}

// The characteristic's symbol, drawn in the square compartment at (x, y). A type without one
// is written as its number.
void draw_characteristic(sheet_pen& pen, int type, double x, double y) {
    // Every symbol below is laid out around the middle of the compartment; for one at (0, 0) that
    // is (13, 13).
    const double cx = x + cell / 2, cy = y + cell / 2;
    // A line with a filled head at its second end, 6 long and 6 across. (ux, uy) is the direction
    // and (uy, -ux) is square to it: from (0, 0) to (10, 0) the head's back corners are (4, -3)
    // and (4, 3). The two ends must differ, since the direction is divided by the length. The box
    // is widened by 3 on each side for the head.
    const auto arrow = [&pen](double x1, double y1, double x2, double y2) {
        pen.line(x1, y1, x2, y2);
        const double dx = x2 - x1, dy = y2 - y1, length = std::hypot(dx, dy);
        const double ux = dx / length, uy = dy / length;
        pen.path("M" + point(x2, y2) + "L" + point(x2 - 6 * ux + 3 * uy, y2 - 6 * uy - 3 * ux) +
                     "L" + point(x2 - 6 * ux - 3 * uy, y2 - 6 * uy + 3 * ux) + "Z",
                 std::min(x1, x2) - 3, std::min(y1, y2) - 3, std::abs(dx) + 6, std::abs(dy) + 6,
                 true);
    };
    switch (type) {
        case KEPXPMI_TOL_STRAIGHTNESS:
        case KEPXPMI_TOL_MEDIAN_LINE_STRAIGHTNESS:
            pen.line(cx - 8, cy, cx + 8, cy);
            break;
        case KEPXPMI_TOL_FLATNESS:
        case KEPXPMI_TOL_MEDIAN_PLANE_FLATNESS:
            pen.path("M" + point(cx - 9, cy + 4) + "L" + point(cx + 5, cy + 4) + "L" +
                         point(cx + 9, cy - 4) + "L" + point(cx - 5, cy - 4) + "Z",
                     cx - 9, cy - 4, 18, 8);
            break;
        case KEPXPMI_TOL_CIRCULARITY:
            pen.circle(cx, cy, 7);
            break;
        case KEPXPMI_TOL_CYLINDRICITY:
            pen.circle(cx, cy, 6);
            pen.line(cx - 6, cy + 7, cx - 1, cy - 7);
            pen.line(cx + 1, cy + 7, cx + 6, cy - 7);
            break;
        case KEPXPMI_TOL_LINE_PROFILE:
            // The ends are 16 apart and the radius is 8, so the arc is a half circle; the sweep
            // flag of 1 takes it over the top, from y = cy + 4 up to cy - 4.
            pen.path("M" + point(cx - 8, cy + 4) + "A8 8 0 0 1 " + point(cx + 8, cy + 4), cx - 8,
                     cy - 4, 16, 8);
            break;
        case KEPXPMI_TOL_SURFACE_PROFILE:
            // The same half circle as for a line profile, closed along its base by the Z.
            pen.path("M" + point(cx - 8, cy + 4) + "A8 8 0 0 1 " + point(cx + 8, cy + 4) + "Z",
                     cx - 8, cy - 4, 16, 8);
            break;
        case KEPXPMI_TOL_ANGULARITY:
            pen.line(cx - 8, cy + 6, cx + 8, cy + 6);
            pen.line(cx - 8, cy + 6, cx + 6, cy - 7);
            break;
        case KEPXPMI_TOL_PERPENDICULARITY:
            pen.line(cx - 8, cy + 7, cx + 8, cy + 7);
            pen.line(cx, cy + 7, cx, cy - 8);
            break;
        case KEPXPMI_TOL_PARALLELISM:
            pen.line(cx - 7, cy + 7, cx - 1, cy - 7);
            pen.line(cx + 1, cy + 7, cx + 7, cy - 7);
            break;
        case KEPXPMI_TOL_CONCENTRICITY:
        // Both types share one symbol here, though the frame's name tells them apart.
        case KEPXPMI_TOL_COAXIALITY:
            pen.circle(cx, cy, 8);
            pen.circle(cx, cy, 4);
            break;
        case KEPXPMI_TOL_POSITION:
            pen.circle(cx, cy, 6);
            pen.line(cx - 9, cy, cx + 9, cy);
            pen.line(cx, cy - 9, cx, cy + 9);
            break;
        case KEPXPMI_TOL_SYMMETRY:
            pen.line(cx - 5, cy - 5, cx + 5, cy - 5);
            pen.line(cx - 9, cy, cx + 9, cy);
            pen.line(cx - 5, cy + 5, cx + 5, cy + 5);
            break;
        case KEPXPMI_TOL_CIRCULAR_RUNOUT:
            arrow(cx - 6, cy + 7, cx + 6, cy - 7);
            break;
        case KEPXPMI_TOL_TOTAL_RUNOUT:
            arrow(cx - 9, cy + 5, cx - 1, cy - 7);
            arrow(cx - 1, cy + 5, cx + 7, cy - 7);
            pen.line(cx - 9, cy + 5, cx + 9, cy + 5);
            break;
        default:
            // An unknown type stays visible instead of leaving the compartment empty: 42 is
            // written "#42".
            pen.text(cx, cy + 5, "#" + std::to_string(type), sheet_pen::small_size, "middle");
    }
}

// A letter in a circle, as a material condition or a zone modifier is drawn; answers its width.
double circled(sheet_pen& pen, double x, double baseline, const std::string& letters) {
    // The radius follows the text but is at least 7, so that single letters get circles of much
    // the same size. Letters 14 wide give a radius of 10 and an answer of 20.
    const double r = std::max(sheet_pen::text_width(letters, 11) / 2 + 3, 7.0);
    // x is the circle's left edge, not its centre; the centre sits 4 above the baseline, about the
    // middle of the letters.
    pen.circle(x + r, baseline - 4, r);
    pen.text(x + r, baseline, letters, 11, "middle");
    return 2 * r;
}

// Zone modifiers by number: the circled ones and those written as they are.
void draw_zone_modifier(sheet_pen& pen, double& x, double baseline,
                        const KEPXPMI_ZONE_MODIFIER& modifier) {
    // Indexed by the modifier's number itself. Entry 0 only holds the place, as type 0 returns
    // before the lookup.
    static const char* const circled_letters[] = {nullptr, "M", "L", "S", "F", "T", "ST"};
    // Indexed by the number less 7. The "P" at 2 keeps "UZ" in its place for type 10; type 9 is
    // taken by the circled branch before it gets here.
    static const char* const written[] = {"CF", "U", "P", "UZ"};
    const int type = modifier.GetZoneModifierType();
    if (type == 0)
        return;
    // x is the caller's own position, passed by reference, and ends up past whatever is drawn.
    // Type 1 at x = 50 puts its circle at 54 and, with a radius of 7, leaves x at 68.
    x += 4;
    if (type > 0 && type < 7) {
        x += circled(pen, x, baseline, circled_letters[type]);
    } else if (type == 9) {
        x += circled(pen, x, baseline, "P");
    } else {
        // Types 7, 8 and 10 become "CF", "U" and "UZ"; a number outside the tables, such as 11, is
        // written "#11".
        const std::string text =
            type >= 7 && type < 11 ? written[type - 7] : "#" + std::to_string(type);
        x += pen.text(x, baseline, text);
    }
    double magnitude = 0.0;
    // The getter tells whether the modifier has a magnitude; only then is it written, 4 to the
    // right of the sign.
    if (modifier.GetZoneModifierMagnitude(magnitude))
        x += 4 + pen.text(x + 4, baseline, real_item(magnitude).text);
}

// One row of a frame from x, at y: the tolerance compartment, then a compartment per datum
// reference, each datum with its material condition circled. Answers where the row ends.
double draw_row(sheet_pen& pen, const KEPXPMI_GEOM_TOL_ROW& row, double x, double y) {
    const double baseline = y + 18;
    double at = x + 6;
    // The sign for the shape of the zone goes before the magnitude; other types add nothing and
    // take no room.
    switch (row.GetModDiaType()) {
        case KEPXPMI_MOD_DIA_DIAMETER:
            at += pen.text(at, baseline, "\u00D8");
            break;
        case KEPXPMI_MOD_DIA_SPHERICAL_DIAMETER:
            at += pen.text(at, baseline, "S\u00D8");
            break;
        case KEPXPMI_MOD_DIA_SQUARE:
            at += pen.text(at, baseline, "\u25A1");
            break;
        default:
            break;
    }
    at += pen.text(at, baseline, real_item(row.GetToleranceMagnitude()).text);
    // Rates of 0 mean that the tolerance is not per unit. With one rate it is written after a
    // slash, and a second one follows after a multiplication sign.
    if (row.GetRateUnit1() != 0.0 || row.GetRateUnit2() != 0.0)
        at += pen.text(
            at, baseline,
            "/" + real_item(row.GetRateUnit1()).text +
                (row.GetRateUnit2() != 0.0 ? "\u00D7" + real_item(row.GetRateUnit2()).text : ""));
    for (int i = 0; i < row.GetZoneModifierCount(); ++i) {
        if (const KEPXPMI_ZONE_MODIFIER* modifier = row.GetZoneModifierAt(i))
            draw_zone_modifier(pen, at, baseline, *modifier);
    }
    // Closes the tolerance compartment. The row draws only the lines to the right of its
    // compartments; its left side and its upper and lower edges are the caller's.
    at += 6;
    pen.line(at, y, at, y + cell);
    const KEPXPMI_DRF* frame = row.GetDRF();
    // A row without a frame ends after the tolerance compartment, as a flatness tolerance does
    // that refers to no datum.
    for (int i = 0; frame != nullptr && i < frame->get_dref_count(); ++i) {
        const KEPXPMI_DREF* reference = frame->get_dref_at(i);
        at += 6;
        // A null reference skips this loop but still gets its padding and line, an empty
        // compartment 12 wide, so that the later references keep their places.
        for (int j = 0; reference != nullptr && j < reference->get_datum_count(); ++j) {
            KEPXPMI_DATUM* datum = nullptr;
            datum_modifier_type modifier{};
            if (!reference->get_datum_at(j, datum, modifier))
                continue;
            // Datums that share a compartment are joined by a hyphen, as in "A-B".
            if (j > 0)
                at += pen.text(at, baseline, "-");
            at += pen.text(
                at, baseline,
                datum != nullptr && datum->get_label() != nullptr ? datum->get_label() : "?");
            // These numbers are not those of the zone modifiers: 5 is "P" here and "T" there. A
            // number outside 1 to 5 draws nothing, where an unknown zone modifier is written out.
            static const char* const conditions[] = {nullptr, "M", "L", "S", "F", "P"};
            const int condition = modifier;
            if (condition > 0 && condition < 6)
                at += 2 + circled(pen, at + 2, baseline, conditions[condition]);
        }
        at += 6;
        pen.line(at, y, at, y + cell);
    }
    return at;
}

// A feature control frame: the characteristic's symbol in its own compartment, which a composite
// frame's rows share, each row's tolerance and datum compartments; the note's prefix before it,
// its upper and lower parts above and below it, a circle at its corner when it applies all
// around.
std::string draw_geometric_tolerance(const ENTITY& entity, sheet_pen& pen) {
    const ATTRIB_KEPXPMI_GEOM_TOL& tolerance = static_cast<const ATTRIB_KEPXPMI_GEOM_TOL&>(entity);
    const KEPXPMI_NOTE* note = tolerance.GetPMINote();
    // Takes the getter as a pointer to member, so that the test for a missing note stands in one
    // place; without a note each part is empty.
    const auto part = [note](const wchar_t* (KEPXPMI_NOTE::*get)() const) {
        return note != nullptr ? sheet_pen::utf8((note->*get)()) : std::string();
    };
    const std::string prefix = part(&KEPXPMI_NOTE::GetPrefixNote);
    const std::string above = part(&KEPXPMI_NOTE::GetUpperNote);
    const std::string below = part(&KEPXPMI_NOTE::GetLowerNote);
    // The frame moves right by the prefix and a gap of 6, and below it moves down by 18 for an
    // upper note. Without these texts it starts at (0, 0).
    const double left = prefix.empty() ? 0 : sheet_pen::text_width(prefix) + 6;
    const double top = above.empty() ? 0 : 18;
    std::vector<const KEPXPMI_GEOM_TOL_ROW*> rows;
    for (int i = 0; i < tolerance.get_geom_tol_row_count(); ++i) {
        KEPXPMI_GEOM_TOL_ROW* row = nullptr;
        // Only rows that can be read are kept, so the height and the loops below need no further
        // null test.
        if (tolerance.get_geom_tol_row_at(i, row) && row != nullptr)
            rows.push_back(row);
    }
    if (!prefix.empty())
        pen.text(0, top + 18, prefix);
    if (!above.empty())
        pen.text(left, 13, above, sheet_pen::small_size);
    // Counts at least one row, so that a tolerance without rows still gets its symbol compartment.
    // Two rows make a height of 52.
    const double height = cell * static_cast<double>(std::max<std::size_t>(rows.size(), 1));
    // Centred over all the rows: with two of them the square starts 13 below the top of the frame.
    draw_characteristic(pen, tolerance.get_tolerance_type(), left, top + (height - cell) / 2);
    double right = left + cell;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double y = top + cell * static_cast<double>(i);
        const double end = draw_row(pen, *rows[i], left + cell, y);
        // Each row draws both its edges as far as its own end. Where two rows of different length
        // meet, the shared edge is drawn twice and so reaches the longer end.
        pen.line(left + cell, y, end, y);
        pen.line(left + cell, y + cell, end, y + cell);
        right = std::max(right, end);
    }
    pen.line(left, top, left + cell, top);
    pen.line(left, top + height, left + cell, top + height);
    pen.line(left, top, left, top + height);
    // Also the left side of each row's tolerance compartment, which draw_row leaves out.
    pen.line(left + cell, top, left + cell, top + height);
    // The circle hangs off the lower left corner, 1 clear of the frame; with no prefix it lies at
    // x from -9 to -1, left of the origin.
    if (tolerance.get_all_around())
        pen.circle(left - 5, top + height, 4);
    if (!below.empty())
        pen.text(left, top + height + 15, below, sheet_pen::small_size);
    std::string name = "feature control frame";
    if (!rows.empty()) {
        // Indexed by the tolerance type, so the order must follow the type numbers. A number
        // outside 1 to 17 keeps the general name.
        static const char* const names[] = {"",
                                            "straightness",
                                            "flatness",
                                            "circularity",
                                            "cylindricity",
                                            "line profile",
                                            "surface profile",
                                            "angularity",
                                            "perpendicularity",
                                            "parallelism",
                                            "concentricity",
                                            "position",
                                            "symmetry",
                                            "circular runout",
                                            "total runout",
                                            "coaxiality",
                                            "median line straightness",
                                            "median plane flatness"};
        const int type = tolerance.get_tolerance_type();
        if (type > 0 && type < 18)
            name = names[type];
        // Only the first row's magnitude enters the name, also for a composite frame.
        name += " " + real_item(rows[0]->GetToleranceMagnitude()).text;
    }
    return name;
}

// --- dimensions ------------------------------------------------------------------------------

// An arrowhead at (x, y) pointing along dx (+1 right, -1 left).
void arrowhead(sheet_pen& pen, double x, double y, double dx) {
    // The tip is at x and the base 8 behind it: at x = 40, dx = 1 puts the base at 32 and dx = -1
    // puts it at 48. The box then starts at the smaller of the two.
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
    // The record is optional; without one there is no note, no fake text and no hole callout, and
    // the value is drawn alone.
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
    // The largest double marks a dimension without a value, which is then shown as "?".
    const bool has_value = value != std::numeric_limits<double>::max();

    // Leaves room above the value for the upper limit at y = 26 and the upper note at y = 14.
    const double baseline = 34;
    double x = 0;
    // Writes at x and moves x past the text and a gap of 4. An empty text changes nothing, so
    // absent parts leave no gaps.
    const auto write = [&](const std::string& text) {
        if (!text.empty())
            x += pen.text(x, baseline, text) + 4;
    };
    if (note != nullptr)
        write(part(note->GetPrefixNote()));
    if (note != nullptr)
        write(part(note->GetBeforeNote()));
    // Remembered so that the upper note can stand above the value and not above the prefix.
    const double value_start = x;
    std::string shown;
    // The fake text replaces the tolerance as well as the value, whatever the dimension's type.
    if (!fake.empty()) {
        shown = fake;
        write(fake);
    } else if (type == dimension_type_limits && has_value) {
        // The limits of size, the larger above the smaller.
        const std::string high = decimal_text(value + upper, tolerance_decimals) + unit;
        // The limits are signed offsets from the nominal value: 25.4 with 0.05 and -0.02, at two
        // decimals, gives 25.45 above 25.38.
        const std::string low = decimal_text(value + lower, tolerance_decimals) + unit;
        // Both limits start at the same x, 16 apart in height, and the wider one decides where the
        // next text goes.
        const double width =
            std::max(pen.text(x, baseline - 8, high), pen.text(x, baseline + 8, low));
        shown = high + "/" + low;
        x += width + 4;
    } else {
        // A limits dimension without a value comes here too, as there is nothing to add its
        // offsets to.
        const std::string nominal =
            value_prefix(dimension.get_dimension_subtype()) +
            (has_value ? decimal_text(value, value_decimals) : std::string("?")) + unit;
        // The name takes the bare nominal value, without the parentheses or the box that the
        // drawing adds.
        shown = nominal;
        if (type == dimension_type_reference) {
            write("(" + nominal + ")");
        } else if (type == dimension_type_basic) {
            const double width = pen.text(x + 4, baseline, nominal);
            // The box is drawn after the text because its width depends on it: 4 of room on either
            // side, then a gap of 4, which makes the 12 added to x.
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
        // These values may come with any type that reaches this branch: "H7" and "g6" are written
        // "H7/g6", and "H7" alone stays without a slash.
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
    // The line is as long as the text without its last gap, but at least 40, so that the two
    // arrowheads of 8 still leave 24 between them.
    pen.line(0, line_y, width, line_y);
    arrowhead(pen, 0, line_y, -1);
    arrowhead(pen, width, line_y, 1);
    double y = line_y + 16;
    const std::string below = note != nullptr ? part(note->GetLowerNote()) : "";
    const std::string callout = info != nullptr ? part(info->GetHoleCalloutAlphanumricValue()) : "";
    // An empty text takes no line: a callout without a lower note moves up to y = 66, where the
    // note would have been, instead of standing at 84.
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
        // The attribute gives the number of fields. For each one the info's wide text wins over
        // the attribute's narrow text.
        const wchar_t* wide = info != nullptr ? info->GetFieldAt(i) : nullptr;
        const char* narrow = roughness.get_field_at(i);
        // A field with neither text is kept as an empty one, so that the fields after it stay on
        // their own lines.
        fields.push_back(wide != nullptr ? sheet_pen::utf8(wide) : narrow != nullptr ? narrow : "");
    }
    // The vertex on the surface at (12, 42); the long leg rises at 60 degrees to (34, 4).
    pen.line(0, 21, 12, 42);
    pen.line(12, 42, 34, 4);
    // The bar ends on the long leg, which passes x = 24 at about y = 21, and so closes the
    // triangle.
    if (roughness.get_obtention_type() == roughness_obtention_material_removal)
        pen.line(0, 21, 24, 21);
    // The circle lies between the legs. Any other way of obtaining the surface leaves the symbol
    // open, with neither bar nor circle.
    if (roughness.get_obtention_type() == roughness_obtention_no_material_removal)
        pen.circle(12, 30, 6);
    double width = 0;
    double y = 20;
    for (const std::string& field : fields) {
        // The texts start 4 to the right of the long leg's upper end; the widest of them sets the
        // length of the bar above.
        width = std::max(width, pen.text(38, y, field));
        y += line_height;
    }
    // Drawn after the texts because it needs their width: for 30 it runs from 34 to 72. Without
    // any visible text there is no bar.
    if (width > 0)
        pen.line(34, 4, 38 + width + 4, 4);
    if (roughness.get_applicability_type() == roughness_applicability_all_around)
        pen.circle(34, 4, 4);
    // Only the first field names the symbol; one without fields is called "roughness symbol".
    return "roughness " + (fields.empty() ? std::string("symbol") : shortened(fields[0]));
}

}  // namespace

// The table is built on the first call and the same one is returned afterwards, so the reference
// stays valid. Each test must stand beside the function that casts to the type it tests for; a
// wrong pair would compile, since all the functions take an ENTITY, and read the entity as another
// type.
const std::vector<sheet_drawer>& sheet_drawers() {
    static const std::vector<sheet_drawer> drawers = {
        {is_ATTRIB_KEPXPMI_TEXT, draw_text_note},
        {is_ATTRIB_KEPXPMI_FLAGNOTE, draw_flag_note},
        {is_ATTRIB_KEPXPMI_GEOM_TOL, draw_geometric_tolerance},
        {is_KEPXPMI_DATUM, draw_datum},
        {is_KEPXPMI_DATUMTGT, draw_datum_target},
        {is_KEPXPMI_DIMENSION, draw_dimension},
        {is_ATTRIB_KEPXPMI_ROUGHNESS, draw_roughness},
    };
    return drawers;
}
