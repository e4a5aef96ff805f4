/*
 * Draws a model's annotations as one SVG sheet. The symbols are drawn first, each on a pen of its
 * own, and kept by carrier, because the title at the top gives counts that are known only once the
 * drawers have run. A layout then places title, groups and view listings in that order, moving one
 * y position down the page as it appends to the body. The page height comes from that position, so
 * the document is put together last.
 */
#include "annotation_sheet.hxx"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "kepxpmi/kepxpmi_camera.hxx"
#include "kepxpmi/kepxpmi_capture.hxx"
#include "sheet_drawers.hxx"

namespace {

constexpr double page_width = 1000;
constexpr double margin = 24;
constexpr double gap = 32;            // between symbols in a row, and between rows
constexpr double group_padding = 16;  // inside a group's frame
constexpr double heading_height = 30;

constexpr const char* style =
    "line,rect,circle,path{stroke:#000;stroke-width:1.2;fill:none}"
    ".filled{fill:#000}"
    "text{font-family:'DejaVu Sans Mono',monospace;font-size:14px;fill:#000}"
    ".heading{font-family:'DejaVu Sans',sans-serif;font-weight:bold}"
    ".title{font-family:'DejaVu Sans',sans-serif;font-size:20px;font-weight:bold}"
    ".caption{font-size:10px;fill:#555}"
    "rect.group{fill:#f5f7fa;stroke:#aab3c0}"
    "rect.page{fill:#fff;stroke:none}";

// A symbol drawn but not yet placed: the pen holds it in the drawer's own coordinates, and group()
// moves it to its place in a row.
struct drawn_symbol {
    const ENTITY* entity;
    std::string name;  // as the drawer names it
    sheet_pen pen;
};

// The first drawer in the list whose test accepts the entity wins, so the order of the list
// matters if two would accept it. The null result makes draw_sheet pass the entity over.
const sheet_drawer* drawer_of(const ENTITY* entity) {
    for (const sheet_drawer& drawer : sheet_drawers()) {
        if (drawer.is(entity))
            return &drawer;
    }
    return nullptr;
}

// Only the text is escaped; css_class goes into the attribute as it stands, so it must be a plain
// class name. With a null class the element gets just the style's general text rule.
std::string text_element(double x, double y, const std::string& text, const char* css_class) {
    return "<text x=\"" + svg_number(x) + "\" y=\"" + svg_number(y) + "\"" +
           (css_class != nullptr ? std::string(" class=\"") + css_class + "\"" : "") + ">" +
           xml_text(text) + "</text>";
}

class sheet_layout {
  public:
    explicit sheet_layout(const model_view& view) : view_(view) {}

    void title(const std::string& text, const std::string& subtitle) {
        body_ += text_element(margin, y_ + 22, text, "title");
        body_ += text_element(margin, y_ + 42, subtitle, "caption");
        y_ += 60;
    }

    // A framed group: its heading, then its symbols in rows, each with its label below it.
    void group(const std::string& heading, std::vector<drawn_symbol>& symbols) {
        // The frame's height is known only after the rows are laid out, so its top is kept here
        // and the symbols are gathered in a string of their own.
        const double top = y_;
        std::string content = text_element(margin + group_padding, top + 22, heading, "heading");
        double x = margin + group_padding;
        double row_top = top + heading_height + 8;
        double row_height = 0;
        const double right_edge = page_width - margin - group_padding;
        for (drawn_symbol& symbol : symbols) {
            const sheet_pen& pen = symbol.pen;
            const std::string label = view_.label(symbol.entity);
            // A label can be wider than its symbol; the larger width keeps it clear of the next
            // one.
            const double width =
                std::max(pen.right() - pen.left(), sheet_pen::text_width(label, 10));
            const double height = pen.bottom() - pen.top() + 18;
            // The first test keeps a symbol wider than the whole row from leaving an empty row
            // behind. Otherwise, with x at 700 and a width of 300, 1000 is past the edge at 960
            // and the symbol starts a new row at 40.
            if (x > margin + group_padding && x + width > right_edge) {
                x = margin + group_padding;
                row_top += row_height + gap;
                row_height = 0;
            }
            // Shifts the pen's top left corner to (x, row_top): with left() at -10 and x at 40 the
            // shift is 50.
            content += "<g transform=\"translate(" + svg_number(x - pen.left()) + " " +
                       svg_number(row_top - pen.top()) + ")\">" + pen.svg() + "</g>";
            // The label stands in the 18 units added to the height: for a symbol 30 high, its
            // baseline is 44 below the row's top.
            content += text_element(x, row_top + height - 4, label, "caption");
            x += width + gap;
            row_height = std::max(row_height, height);
        }
        const double bottom = row_top + row_height + group_padding;
        // The frame goes before the content, since SVG paints in document order and its fill would
        // otherwise cover the symbols.
        body_ += "<rect class=\"group\" x=\"" + svg_number(margin) + "\" y=\"" + svg_number(top) +
                 "\" width=\"" + svg_number(page_width - 2 * margin) + "\" height=\"" +
                 svg_number(bottom - top) + "\"/>" + content;
        y_ = bottom + gap / 2;
    }

    // A heading and lines of text below it.
    void listing(const std::string& heading, const std::vector<std::string>& lines, int indent) {
        body_ += text_element(margin + indent, y_ + 18, heading, "heading");
        y_ += 28;
        for (const std::string& line : lines) {
            body_ += text_element(margin + indent + 16, y_ + 14, line, nullptr);
            y_ += 20;
        }
        y_ += 6;
    }

    std::string document() const {
        // Whole pixels, so that a screenshot can be taken at the sheet's very size.
        const double height = std::ceil(y_ + margin);
        const std::string w = svg_number(page_width), h = svg_number(height);
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
               w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n<style>" + style +
               "</style>\n" + "<rect class=\"page\" x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" +
               h + "\"/>\n" + body_ + "\n</svg>\n";
    }

  private:
    // Held by reference: the view must outlive the layout.
    const model_view& view_;
    std::string body_;
    // Top of the free space; each part starts here and moves it down past itself.
    double y_ = margin;
};

// "View $50 capture "Front": parallel camera, clipping plane", and one line for each member.
void list_view(sheet_layout& layout, const model_view& view, const KEPXPMI_CAPTURE& capture,
               const std::unordered_map<const ENTITY*, std::string>& names) {
    std::string heading = "View " + view.label(&capture);
    if (const KEPXPMI_CAMERA* camera = capture.GetCamera()) {
        wchar_t* name = nullptr;
        camera->GetName(name);
        camera_type type;
        camera->GetType(type);
        heading += " \"" + sheet_pen::utf8(name) +
                   "\": " + (type == CAMERA_PERSPECTIVE ? "perspective" : "parallel") + " camera";
    } else {
        heading += ": no camera";
    }
    if (capture.GetClippingPlane() != nullptr)
        heading += ", clipping plane";
    if (capture.GetHiddenText() != nullptr)
        heading += ", hidden text \"" + sheet_pen::utf8(capture.GetHiddenText()) + "\"";
    std::vector<std::string> lines;
    for (int i = 0; i < capture.member_count(); ++i) {
        const ENTITY* member = capture.member(i);
        // Members the view does not find are left out; one it finds but that has no drawn symbol
        // is listed as not drawn.
        if (member == nullptr || view.find(member) == nullptr)
            continue;
        const auto name = names.find(member);
        lines.push_back(view.label(member) +
                        (name != names.end() ? ": " + name->second : ": not drawn"));
    }
    if (lines.empty())
        lines.push_back("shows nothing");
    layout.listing(heading, lines, 0);
}

}  // namespace

annotation_sheet draw_sheet(const restored_model& file, const model_view& view) {
    annotation_sheet sheet;
    sheet_layout layout(view);
    // Filled only for symbols that were drawn, and read by list_view, so the groups must be drawn
    // before the views are listed.
    std::unordered_map<const ENTITY*, std::string> names;
    std::vector<std::pair<std::string, std::vector<drawn_symbol>>> groups;
    for (const model_view::carrier_group& group : view.carriers()) {
        std::vector<drawn_symbol> symbols;
        for (const model_view::pmi_entry& entry : group.objects) {
            const sheet_drawer* drawer = drawer_of(entry.entity->entity);
            if (drawer == nullptr)
                continue;
            drawn_symbol symbol{entry.entity->entity, "", sheet_pen()};
            symbol.name = drawer->draw(*symbol.entity, symbol.pen);
            // A drawer may leave its pen empty; such an entity is neither counted nor named.
            if (symbol.pen.empty())
                continue;
            names.emplace(symbol.entity, symbol.name);
            symbols.push_back(std::move(symbol));
        }
        if (symbols.empty())
            continue;
        sheet.annotations += symbols.size();
        groups.emplace_back(group.carrier != nullptr ? "On " + view.label(group.carrier->entity)
                                                     : "On no model entity",
                            std::move(symbols));
    }
    sheet.carriers = groups.size();
    // The title comes before the listings but gives their number, so the captures are counted in a
    // pass of their own, with the same test as the loop that lists them.
    for (const model_view::pmi_entry& entry : view.views()) {
        if (is_KEPXPMI_CAPTURE(entry.entity->entity))
            ++sheet.views;
    }
    layout.title("Annotations of " + file.name,
                 std::string(file.text_mode ? "text" : "binary") + " form, version " +
                     std::to_string(file.header.version()) + ": " +
                     std::to_string(sheet.annotations) + " annotations on " +
                     std::to_string(sheet.carriers) + " model entities, " +
                     std::to_string(sheet.views) + " captured views");
    for (auto& [heading, symbols] : groups)
        layout.group(heading, symbols);
    for (const model_view::pmi_entry& entry : view.views()) {
        if (is_KEPXPMI_CAPTURE(entry.entity->entity))
            list_view(layout, view, static_cast<const KEPXPMI_CAPTURE&>(*entry.entity->entity),
                      names);
    }
    sheet.svg = layout.document();
    return sheet;
}
