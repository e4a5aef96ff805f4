/*
 * Turns the entities of a model into named fields, each with a text for the dump and a value for
 * JSON, and finds the entities to print. A table pairs a class test with a print function and, for
 * two classes, a count of the objects made along with the entity. walk_model starts at the
 * top-level entities, runs the printers whose test accepts each one, and follows the references in
 * their fields as well as attributes and their owners. A reference that a printer adds therefore
 * also brings its target into the walk.
 */
#include "entity_printers.hxx"

#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <unordered_set>

#include "kepxpmi/att_kepxpmi_datum.hxx"
#include "kepxpmi/att_kepxpmi_datum_target.hxx"
#include "kepxpmi/att_kepxpmi_flagnote.hxx"
#include "kepxpmi/att_kepxpmi_geom_tol.hxx"
#include "kepxpmi/att_kepxpmi_roughness.hxx"
#include "kepxpmi/att_kepxpmi_text.hxx"
#include "kepxpmi/kepxpmi_camera.hxx"
#include "kepxpmi/kepxpmi_capture.hxx"
#include "kepxpmi/kepxpmi_clippingplane.hxx"
#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_dimension.hxx"
#include "kepxpmi/kepxpmi_dimension_info.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_dref.hxx"
#include "kepxpmi/kepxpmi_drf.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_flagnote_info.hxx"
#include "kepxpmi/kepxpmi_leader_gen.hxx"
#include "kepxpmi/kepxpmi_note.hxx"
#include "kepxpmi/kepxpmi_roughness_info.hxx"
#include "kepxpmi/kepxpmi_text_info.hxx"
#include "kepxpmi/kepxpmi_text_properties.hxx"
#include "vexo/collection.hxx"
#include "vexo/model.hxx"
#include "vexo/named_attrib.hxx"
#include "vexo/reference.hxx"
#include "vexo/widetext.hxx"

namespace {

// The shortest text that reads back as the same double, as the file writes it.
std::string real_text(double value) {
    // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so the buffer is large enough. to_chars writes no terminator; end.ptr marks where the text
    // stops.
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

field_item triple_item(double x, double y, double z) {
    field_item item;
    item.text = "(" + real_text(x) + ", " + real_text(y) + ", " + real_text(z) + ")";
    // Three numbers in braces make a JSON array, [1, 0.5, 0] next to the text "(1, 0.5, 0)".
    item.value = {x, y, z};
    return item;
}

}  // namespace

field_item real_item(double value) {
    field_item item;
    item.text = real_text(value);
    item.value = value;
    return item;
}

field_item position_item(const KEPposition& p) {
    return triple_item(p.x(), p.y(), p.z());
}

field_item vector_item(const KEPvector& v) {
    return triple_item(v.x(), v.y(), v.z());
}

// A value with the number of decimals a precision gives ("25.40"), a limit with its sign too
// ("+0.05", but "0"); the shortest text when the precision says nothing (negative, say), and
// "none" for the value of a dimension made from members only.
std::string decimal_text(double value, double precision, bool signed_value) {
    // The largest double marks a dimension without a value. It is tested before the rest, or it
    // could be printed as a number of 309 digits.
    if (value == std::numeric_limits<double>::max())
        return "none";
    // Comes before the precision is looked at, so a zero limit is "0" and never "+0.00"; a
    // negative zero compares equal and goes the same way.
    if (signed_value && value == 0)
        return "0";
    // Written as a negated range so that a NaN, for which both comparisons are false, also gets
    // the shortest text.
    if (!(precision >= 0 && precision <= 15))
        return (signed_value && value >= 0 ? "+" : "") + real_text(value);
    // A large value has hundreds of digits: measured first, so that none is cut off.
    const char* format = signed_value ? "%+.*f" : "%.*f";
    // The * in the format takes an int. A fraction is cut off: a precision of 2.9 gives 2
    // decimals.
    const int decimals = static_cast<int>(precision);
    // With no buffer and size 0, snprintf only returns the length, without the terminator: 5 for
    // 25.4 with 2 decimals.
    const int length = std::snprintf(nullptr, 0, format, decimals, value);
    if (length < 0)
        return real_text(value);
    // One byte more for the terminator snprintf writes, taken off again by pop_back: 6 bytes for
    // "25.40", then 5.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, decimals, value);
    text.pop_back();
    return text;
}

field_item text_item(std::string text) {
    field_item item;
    item.value = text;
    item.text = std::move(text);
    return item;
}

field_item string_item(const char* text) {
    field_item item;
    // A null pointer gives the bare word null, while a string that reads null gets quotes, so the
    // two differ in the dump. The JSON value is the string unescaped, and stays null when there is
    // no string to assign.
    item.text = text != nullptr ? quoted(text) : "null";
    if (text != nullptr)
        item.value = text;
    return item;
}

field_item wide_item(const wchar_t* text) {
    if (text == nullptr)
        return string_item(nullptr);
    char* utf8 = nullptr;
    make_utf8_then_encode(text, utf8);
    field_item item = string_item(utf8);
    // string_item has copied the bytes into strings of its own, so the buffer can be released
    // here; this must not come before that copy.
    vexo_delete_array(utf8);
    return item;
}

field_item integer_item(long value) {
    field_item item;
    item.text = std::to_string(value);
    item.value = value;
    return item;
}

field_item flag_item(int flag) {
    field_item item;
    item.text = flag == 0 ? "no" : flag == 1 ? "yes" : std::to_string(flag);
    // 0 and 1 become JSON booleans; another number, such as 2, stays a number in both forms, so an
    // unusual flag is not hidden behind "yes".
    if (flag == 0 || flag == 1)
        item.value = flag == 1;
    else
        item.value = flag;
    return item;
}

field_item ref_item(const ENTITY* entity) {
    field_item item;
    // Set even for a null entity, which keeps an empty reference apart from a plain value. Text
    // and value are left untouched.
    item.is_ref = true;
    item.ref = entity;
    return item;
}

void entity_fields::add(const char* name, field_item item) {
    // The false marks a single value; list() passes true, so a list of one item, or of none, is
    // still known as a list.
    fields_.push_back({name, false, {std::move(item)}});
}

void entity_fields::list(const char* name, std::vector<field_item> items) {
    fields_.push_back({name, true, std::move(items)});
}

void entity_fields::value(const char* name, std::string text, nlohmann::ordered_json value) {
    field_item item;
    item.text = std::move(text);
    item.value = std::move(value);
    add(name, std::move(item));
}

void entity_fields::absent(const char* name) {
    value(name, "absent", nullptr);
}

void entity_fields::refs(const char* name, const std::vector<const ENTITY*>& entities) {
    std::vector<field_item> items;
    // Null entities become items too, so an entry keeps its position in the list.
    for (const ENTITY* e : entities)
        items.push_back(ref_item(e));
    list(name, std::move(items));
}

std::string escaped(const std::string& text, bool quotes) {
    std::string out;
    for (const char c : text) {
        // char may be signed: without the cast, the bytes of a non-ASCII UTF-8 letter would be
        // negative, pass the test for less than 0x20 and be escaped.
        const unsigned char byte = static_cast<unsigned char>(c);
        // The backslash is doubled with or without quotes; otherwise a backslash followed by n
        // could not be told from an escaped newline.
        if ((quotes && c == '"') || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::string quoted(const std::string& text) {
    return "\"" + escaped(text, true) + "\"";
}

namespace {

std::vector<const ENTITY*> leader_refs(const VOID_LIST& leaders) {
    std::vector<const ENTITY*> refs;
    // The list holds untyped pointers. They are cast to the leader class first and only then
    // converted to ENTITY, because a cast straight to the base would be wrong if it did not lie at
    // the start of the object.
    for (int i = 0; i < leaders.count(); ++i)
        refs.push_back(static_cast<const KEPXPMI_LEADER_GEN*>(leaders[i]));
    return refs;
}

void print_body(const ENTITY& entity, entity_fields& out) {
    // The cast relies on the table below pairing this function with is_BODY; the other print
    // functions depend on their tests in the same way.
    const BODY& body = static_cast<const BODY&>(entity);
    std::vector<const ENTITY*> faces;
    for (int i = 0; i < body.face_count(); ++i)
        faces.push_back(body.face(i));
    out.refs("faces", faces);
}

void print_face(const ENTITY& entity, entity_fields& out) {
    const FACE& face = static_cast<const FACE&>(entity);
    // The body refers to its faces and each face back to its body; the walk takes an entity only
    // once, so such circles end.
    out.ref("body", face.body());
    std::vector<const ENTITY*> edges;
    for (int i = 0; i < face.edge_count(); ++i)
        edges.push_back(face.edge(i));
    out.refs("edges", edges);
}

void print_edge(const ENTITY& entity, entity_fields& out) {
    out.ref("face", static_cast<const EDGE&>(entity).face());
}

void print_point(const ENTITY& entity, entity_fields& out) {
    const APOINT& point = static_cast<const APOINT&>(entity);
    out.position("coords", point.coords());
    std::vector<const ENTITY*> owners;
    for (int i = 0; i < point.owner_count(); ++i)
        owners.push_back(point.owner_at(i));
    out.refs("owners", owners);
}

void print_collection(const ENTITY& entity, entity_fields& out) {
    const KEPCOLLECTION& collection = static_cast<const KEPCOLLECTION&>(entity);
    std::vector<const ENTITY*> members;
    for (int i = 0; i < collection.member_count(); ++i)
        members.push_back(collection.member(i));
    out.refs("members", members);
    out.text("copy member action",
             collection.copy_member_action() == collection_copy_action::add_copy ? "add copy"
                                                                                 : "ignore");
    out.text("replace member action",
             collection.replace_member_action() == collection_replace_action::take_replacement
                 ? "take replacement"
                 : "drop member");
    out.text("save behavior", collection.save_behavior() == collection_save_behavior::save_members
                                  ? "save members"
                                  : "save alone");
}

void print_collection_link(const ENTITY& entity, entity_fields& out) {
    out.ref("collection", static_cast<const ATTRIB_COLLECTION_MEMBER&>(entity).collection());
}

void print_named(const ENTITY& entity, entity_fields& out) {
    out.string("name", static_cast<const ATTRIB_GEN_NAME&>(entity).name());
}

void print_integer(const ENTITY& entity, entity_fields& out) {
    out.integer("value", static_cast<const ATTRIB_GEN_INTEGER&>(entity).value());
}

void print_real(const ENTITY& entity, entity_fields& out) {
    out.real("value", static_cast<const ATTRIB_GEN_REAL&>(entity).value());
}

void print_string(const ENTITY& entity, entity_fields& out) {
    out.string("value", static_cast<const ATTRIB_GEN_STRING&>(entity).value());
}

void print_wide_string(const ENTITY& entity, entity_fields& out) {
    out.wide("value", static_cast<const ATTRIB_GEN_WSTRING&>(entity).value());
}

void print_position(const ENTITY& entity, entity_fields& out) {
    out.position("value", static_cast<const ATTRIB_GEN_POSITION&>(entity).value());
}

void print_leader(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_LEADER_GEN& leader = static_cast<const KEPXPMI_LEADER_GEN&>(entity);
    out.position("head point", leader.get_head_pt());
    out.position("tail point", leader.get_tail_pt());
    out.integer("version", leader.get_version());
}

// The font and style of a text, as text properties and the older form of a text note hold them;
// the font type as the caller writes it.
void print_style(const KEPXPMI_TEXT_STYLE& style, field_item font_type, entity_fields& out) {
    out.add("font type", std::move(font_type));
    out.flag("fixed pitch", style.fixed_pitch);
    out.flag("bold", style.bold);
    out.flag("italic", style.italic);
    out.flag("underline", style.underline);
    out.flag("strike-through", style.strike_through);
    out.flag("overline", style.overline);
    out.real("ratio", style.ratio);
    out.real("slant", style.slant);
    out.real("height", style.height);
    out.add("colour", triple_item(style.color[0], style.color[1], style.color[2]));
}

void print_text_properties(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_TEXT_PROPERTIES& text = static_cast<const KEPXPMI_TEXT_PROPERTIES&>(entity);
    // Without a record nothing but this one field is written; the accessors below are called only
    // when there is one.
    if (text.get_record() == nullptr) {
        out.absent("record");
        return;
    }
    // Copied into a style so that print_style writes these fields with the same names and order as
    // a text note's.
    KEPXPMI_TEXT_STYLE style;
    style.font_type = text.get_font_type();
    style.fixed_pitch = text.is_fixed_pitch();
    style.bold = text.is_bold();
    style.italic = text.is_italic();
    style.underline = text.is_underline();
    style.strike_through = text.is_strike_through();
    style.overline = text.is_overline();
    style.ratio = text.get_ratio();
    style.slant = text.get_slant();
    style.height = text.get_height();
    for (int i = 0; i < 3; ++i)
        style.color[i] = text.get_color()[i];
    print_style(style, integer_item(style.font_type), out);
}

// The wide text and display properties of a note's info; the accessors that would make an info
// are not used, so that printing changes nothing.
void print_note_info(const KEPXPMI_WIDE_TEXT_INFO* info, entity_fields& out) {
    if (info == nullptr) {
        out.absent("info");
        return;
    }
    out.wide("wide text", info->GetText());
    out.ref("display properties", info->GetDisplayProperties());
}

// A note with an info is drawn as the info says; one without, the older form, in its own style.
void print_text_note(const ENTITY& entity, entity_fields& out) {
    const ATTRIB_KEPXPMI_TEXT& note = static_cast<const ATTRIB_KEPXPMI_TEXT&>(entity);
    out.string("text", note.get_text());
    if (note.get_info() != nullptr) {
        print_note_info(note.get_info(), out);
        return;
    }
    const int font_type = note.get_style().font_type;
    const std::string font_name = text_font_type_name(font_type);
    // The name is added to the text only: JSON keeps the bare number, and a type without a name
    // shows just that.
    field_item font = integer_item(font_type);
    if (!font_name.empty())
        font.text += " (" + font_name + ")";
    print_style(note.get_style(), std::move(font), out);
}

void print_flag_note(const ENTITY& entity, entity_fields& out) {
    print_note_info(static_cast<const ATTRIB_KEPXPMI_FLAGNOTE&>(entity).get_info(), out);
}

void print_capture(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_CAPTURE& capture = static_cast<const KEPXPMI_CAPTURE&>(entity);
    out.integer("version", capture.GetVersion());
    if (capture.GetHiddenText() != nullptr)
        out.wide("hidden text", capture.GetHiddenText());
    else
        out.absent("hidden text");
    if (const KEPXPMI_CAMERA* camera = capture.GetCamera()) {
        wchar_t* name = nullptr;
        camera->GetName(name);
        camera_type type;
        camera->GetType(type);
        KEPposition origin, target;
        camera->GetOrigin(origin);
        camera->GetTargetPosition(target);
        KEPvector direction, normal;
        camera->GetViewDirection(direction);
        camera->GetViewDirectionNormal(normal);
        double angle = 0.0, zoom = 0.0;
        camera->GetViewAngle(angle);
        camera->GetZoom(zoom);
        out.wide("camera", name);
        // A type other than the two named is shown as its number rather than taken for one of
        // them.
        out.text("camera type", type == CAMERA_PERSPECTIVE ? "perspective"
                                : type == CAMERA_PARALLEL  ? "parallel"
                                                           : std::to_string(type));
        out.position("camera origin", origin);
        out.position("camera target", target);
        out.vector("view direction", direction);
        out.vector("view direction normal", normal);
        out.real("view angle", angle);
        out.real("zoom", zoom);
    } else {
        // One field stands for all the camera fields, which are written only when there is a
        // camera.
        out.absent("camera");
    }
    if (const KEPXPMI_CLIPPINGPLANE* plane = capture.GetClippingPlane()) {
        KEPposition point;
        KEPvector normal;
        plane->GetClippingPlaneData(point, normal);
        out.position("clipping plane point", point);
        out.vector("clipping plane normal", normal);
    } else {
        out.absent("clipping plane");
    }
}

void print_display_properties(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_DISPLAY_PROPERTIES& display =
        static_cast<const KEPXPMI_DISPLAY_PROPERTIES&>(entity);
    // The record must be tested first: the position test below reads through it.
    if (display.get_record() == nullptr) {
        out.absent("record");
        return;
    }
    // Point, normal and primary direction are written together or not at all; one absent field
    // takes their place.
    if (display.get_record()->GetDisplayPosition() == nullptr) {
        out.absent("position");
    } else {
        out.position("display point", display.get_disp_pt());
        out.vector("plane normal", display.get_disp_plane_normal());
        out.vector("primary direction", display.get_primary_direction());
    }
    out.refs("leaders", leader_refs(display.get_leaders()));
    out.ref("text properties", display.get_text_properties());
}

void print_extended_info(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_EXTENDED_INFO& info = static_cast<const KEPXPMI_EXTENDED_INFO&>(entity);
    out.position("display point", info.get_disp_pt());
    out.vector("plane normal", info.get_disp_plane_normal());
    out.vector("primary direction", info.get_primary_direction());
    out.refs("leaders", leader_refs(info.get_leaders()));
}

// A template, since all it asks of an info class is a GetDisplayProperties(). A null info gives a
// null reference, so callers can write the field in either case.
template <class Info>
const ENTITY* display_properties_of(const Info* info) {
    return info != nullptr ? info->GetDisplayProperties() : nullptr;
}

void print_datum(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_DATUM& datum = static_cast<const KEPXPMI_DATUM&>(entity);
    out.string("label", datum.get_label());
    std::vector<const ENTITY*> targets;
    for (int i = 0; i < datum.get_datumtgt_count(); ++i)
        targets.push_back(datum.get_datumtgt_at(i));
    out.refs("targets", targets);
    out.ref("display properties", display_properties_of(datum.get_info()));
}

void print_datum_target(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_DATUMTGT& target = static_cast<const KEPXPMI_DATUMTGT&>(entity);
    out.string("name", target.get_name());
    out.string("note", target.get_note());
    out.integer("type", target.get_datum_target_type());
    out.ref("datum", target.owner());
    out.ref("geometry", target.get_geometry());
    // Both positions are listed even when null, so the list has two entries and the second is
    // always position 2.
    out.refs("positions", {target.get_position1(), target.get_position2()});
    out.ref("display properties", display_properties_of(target.get_info()));
}

void print_datum_attribute(const ENTITY& entity, entity_fields& out) {
    out.ref("datum", static_cast<const ATTRIB_KEPXPMI_DATUM&>(entity).get_datum());
}

void print_datum_target_attribute(const ENTITY& entity, entity_fields& out) {
    out.ref("target", static_cast<const ATTRIB_KEPXPMI_DATUM_TARGET&>(entity).get_datum_target());
}

std::string datum_modifier_symbol(datum_modifier_type modifier) {
    // Indexed by the modifier's number, so the order must follow the enumeration: 1 gives (M), 0
    // an empty string. A negative number, or one from 6 up, is shown in brackets instead.
    static const char* const symbols[] = {"", "(M)", "(L)", "(S)", "(F)", "(P)"};
    const int number = static_cast<int>(modifier);
    return number >= 0 && number < 6 ? symbols[number] : "(" + std::to_string(number) + ")";
}

// A datum reference as a frame's compartment shows it: its datums by label, each with the
// symbol of its datum modifier ((M) maximum material, (L) least material, (S) regardless of
// feature size, (F) free state, (P) projected; a file may hold another number, shown as "(7)"),
// joined with '-'; '-' alone when it holds none. For the text dump, with the labels' control
// bytes escaped, so that a label keeps its field to one line; for JSON, as they are.
std::string compartment_text(const KEPXPMI_DREF* reference, bool for_text = true) {
    std::string text;
    // A null reference never enters the loop and ends as "-".
    for (int i = 0; reference != nullptr && i < reference->get_datum_count(); ++i) {
        KEPXPMI_DATUM* datum = nullptr;
        datum_modifier_type modifier{};
        if (!reference->get_datum_at(i, datum, modifier))
            continue;
        // The separator depends on the text so far, not on i, so a skipped first datum leaves no
        // leading '-'. Label A with modifier 1 and label B with 0 give "A(M)-B".
        text += text.empty() ? "" : "-";
        // A datum that is missing or has no label still takes its place, as in "A-?".
        const std::string label =
            datum != nullptr && datum->get_label() != nullptr ? datum->get_label() : "?";
        // Quotes are not escaped, as the label is not put in quotes.
        text += for_text ? escaped(label, false) : label;
        text += datum_modifier_symbol(modifier);
    }
    return text.empty() ? "-" : text;
}

void print_datum_reference(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_DREF& reference = static_cast<const KEPXPMI_DREF&>(entity);
    out.value("compartment", compartment_text(&reference), compartment_text(&reference, false));
    std::vector<const ENTITY*> datums;
    for (int i = 0; i < reference.get_datum_count(); ++i) {
        KEPXPMI_DATUM* datum = nullptr;
        datum_modifier_type modifier{};
        // The result is not tested, so the list has one entry for each index, where the
        // compartment text passes over a datum it could not get.
        reference.get_datum_at(i, datum, modifier);
        datums.push_back(datum);
    }
    out.refs("datums", datums);
    out.string("note", reference.get_note());
    out.ref("display properties", display_properties_of(reference.get_info()));
}

// A restore makes each modified datum of the reference, and each of its zone modifiers.
int datum_reference_inline(const ENTITY& entity) {
    const KEPXPMI_DREF& reference = static_cast<const KEPXPMI_DREF&>(entity);
    int made = 0;
    for (int i = 0; i < reference.GetModifiedDatumCount(); ++i) {
        // Two modified datums, one with a single zone modifier and one without, count (1 + 1) + (1
        // + 0) = 3; a datum that cannot be fetched counts nothing.
        KEPXPMI_MODIFIED_DATUM* modified_datum = nullptr;
        if (reference.GetDatumAt(i, modified_datum) && modified_datum != nullptr)
            made += 1 + modified_datum->GetModifierCount();
    }
    return made;
}

void print_datum_reference_frame(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_DRF& frame = static_cast<const KEPXPMI_DRF&>(entity);
    std::string compartments, as_they_are;
    std::vector<const ENTITY*> references;
    for (int i = 0; i < frame.get_dref_count(); ++i) {
        // The index can decide the separator here because compartment_text never returns an empty
        // string: an empty middle compartment gives "A | - | C".
        compartments += (i == 0 ? "" : " | ") + compartment_text(frame.get_dref_at(i));
        as_they_are += (i == 0 ? "" : " | ") + compartment_text(frame.get_dref_at(i), false);
        references.push_back(frame.get_dref_at(i));
    }
    out.value("compartments", compartments.empty() ? "none" : compartments,
              as_they_are.empty() ? "none" : as_they_are);
    out.refs("references", references);
    out.string("note", frame.get_note());
    out.ref("display properties", display_properties_of(frame.get_info()));
}

const char* dimension_type_text(dimension_type type) {
    switch (type) {
        case dimension_type_plus_minus:
            return "plus-minus";
        case dimension_type_limits:
            return "limits";
        case dimension_type_basic:
            return "basic";
        case dimension_type_reference:
            return "reference";
        default:
            return "unspecified";
    }
}

const char* dimension_subtype_text(dimension_subtype subtype) {
    switch (subtype) {
        case dimension_subtype_linear:
            return "linear";
        case dimension_subtype_radius:
            return "radius";
        case dimension_subtype_diameter:
            return "diameter";
        case dimension_subtype_angle:
            return "angle";
        case dimension_subtype_arc_length:
            return "arc length";
        case dimension_subtype_chamfer:
            return "chamfer";
        case dimension_subtype_ordinate:
            return "ordinate";
        default:
            return "unspecified";
    }
}

// A value of a dimension made from members only has none.
nlohmann::ordered_json dimension_value(double value) {
    // A JSON null, matching the "none" that decimal_text writes for the same mark.
    return value == std::numeric_limits<double>::max() ? nlohmann::ordered_json()
                                                       : nlohmann::ordered_json(value);
}

// A precision that gives a number of decimals, or none.
nlohmann::ordered_json decimals(double precision) {
    // The same range as in decimal_text; change the two together. A precision of 2.0 gives 2,
    // while -1, 16 and NaN give null.
    return precision >= 0 && precision <= 15 ? nlohmann::ordered_json(static_cast<int>(precision))
                                             : nlohmann::ordered_json();
}

std::string dimension_label(const KEPXPMI_DIMENSION& dimension) {
    const double precision = dimension.get_dimtol_precision();
    // Both limits share the tolerance precision and show a plus sign, the value does not. A value
    // of 10 and limits of 0.1 and 0, with one decimal each, give "10.0 +0.1/0".
    return decimal_text(dimension.get_dimension_value(), dimension.get_dimval_precision()) + " " +
           decimal_text(dimension.get_dimtol_upper_limit(), precision, true) + "/" +
           decimal_text(dimension.get_dimtol_lower_limit(), precision, true);
}

// A text of a dimension: a file cannot tell an absent one from an empty one, so neither is
// shown.
field_item dimension_text(const wchar_t* text) {
    // The word none is unquoted and comes with a JSON null, so a text that says none, being in
    // quotes, stays distinct.
    return text != nullptr && *text != L'\0' ? wide_item(text) : field_item{false, "none", {}};
}

// The parts of a structured note that hold text, in reading order: "prefix "2X", upper "BASIC"".
void print_note_parts(const KEPXPMI_NOTE& note, entity_fields& out) {
    // The order here is the order in the text, and in JSON too, since ordered_json keeps keys as
    // they were added.
    const std::pair<const char*, const wchar_t*> parts[] = {
        {"prefix", note.GetPrefixNote()}, {"before", note.GetBeforeNote()},
        {"upper", note.GetUpperNote()},   {"lower", note.GetLowerNote()},
        {"after", note.GetAfterNote()},   {"suffix", note.GetSuffixNote()},
        {"below", note.GetBelowNote()},
    };
    std::string text;
    // Made an object from the start, so that a note without parts gives {} and not null.
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    for (const auto& [name, part] : parts) {
        if (part != nullptr && *part != L'\0') {
            const field_item item = wide_item(part);
            text += (text.empty() ? "" : ", ") + std::string(name) + " " + item.text;
            value[name] = item.value;
        }
    }
    out.value("note parts", text.empty() ? "none" : text, std::move(value));
}

// The symbols of a feature control frame, as the dump writes it. Characteristics (tol_type 1 to
// 17): STR straightness, FLT flatness, CIR circularity, CYL cylindricity, LPR profile of a line,
// SPR profile of a surface, ANG angularity, PERP perpendicularity, PAR parallelism, CONC
// concentricity, POS position, SYM symmetry, CRUN circular runout, TRUN total runout, COAX
// coaxiality, STR-ML straightness of a median line, FLT-MP flatness of a median plane; "-" for
// none (0). Zone shapes (mod_dia_type): DIA a diameter, SDIA a spherical diameter, SQ a square.
// Zone modifiers (zone_modifier_type): (M) maximum material, (L) least material, (S) regardless
// of feature size, (F) free state, (T) tangent plane, (ST) statistical, CF continuous feature, U
// an unequally disposed profile with its shift, P a projected zone with its length, UZ an offset
// zone with its offset; 0, no modifier, is not shown. A value without a name is shown as its
// number, with "#".
std::string numbered(const char* const names[], int count, int value) {
    // The count must be the length of the array. An empty name is a valid result, which callers
    // take as nothing to show. With 4 names, value 3 gives the last one and 4 gives "#4".
    return value >= 0 && value < count && names[value] != nullptr ? names[value]
                                                                  : "#" + std::to_string(value);
}

std::string characteristic_text(int type) {
    // The place in the array is the number, so 11 gives POS, while 18 is out of range and gives
    // "#18".
    static const char* const names[] = {"-",   "STR",  "FLT",  "CIR",  "CYL",    "LPR",
                                        "SPR", "ANG",  "PERP", "PAR",  "CONC",   "POS",
                                        "SYM", "CRUN", "TRUN", "COAX", "STR-ML", "FLT-MP"};
    return numbered(names, 18, type);
}

std::string zone_modifier_text(const KEPXPMI_ZONE_MODIFIER& modifier) {
    static const char* const names[] = {"",     "(M)", "(L)", "(S)", "(F)", "(T)",
                                        "(ST)", "CF",  "U",   "P",   "UZ"};
    double magnitude = 0.0;
    // The call tells whether the modifier has a magnitude. Type 9 with magnitude 2 gives "P 2",
    // type 0 without one an empty string.
    const bool with_magnitude = modifier.GetZoneModifierMagnitude(magnitude);
    return numbered(names, 11, modifier.GetZoneModifierType()) +
           (with_magnitude ? " " + real_text(magnitude) : "");
}

// The tolerance compartment of a row: zone shape, value, unit basis, refinement and the zone
// modifiers ("DIA 0.1 (M) P 2"); then the frame's compartments: "[POS | DIA 0.1 (M) P 2 | A]".
// As JSON, the same in parts.
void print_tolerance_row(const char* name, int type, const KEPXPMI_GEOM_TOL_ROW* row,
                         entity_fields& out) {
    if (row == nullptr) {
        out.absent(name);
        return;
    }
    static const char* const shapes[] = {"", "DIA", "SDIA", "SQ"};
    const std::string shape = numbered(shapes, 4, row->GetModDiaType());
    std::string value =
        (shape.empty() ? "" : shape + " ") + real_text(row->GetToleranceMagnitude());
    // The second unit is added only when it is not zero: 0.1 with units 25 and 0 gives "0.1/25",
    // with 25 and 10 "0.1/25x10".
    if (row->GetRateUnit1() != 0.0 || row->GetRateUnit2() != 0.0)
        value += "/" + real_text(row->GetRateUnit1()) +
                 (row->GetRateUnit2() != 0.0 ? "x" + real_text(row->GetRateUnit2()) : "");
    // In the text a zero refinement is left out, as is a zero unit basis; JSON holds them in
    // either case.
    if (row->GetRefinementTol() != 0.0)
        value += " REF " + real_text(row->GetRefinementTol());
    nlohmann::ordered_json modifiers = nlohmann::ordered_json::array();
    for (int i = 0; i < row->GetZoneModifierCount(); ++i) {
        const KEPXPMI_ZONE_MODIFIER* modifier = row->GetZoneModifierAt(i);
        // A missing modifier and one of type 0 without a magnitude both give an empty string here
        // and are dropped from text and JSON.
        const std::string shown = modifier != nullptr ? zone_modifier_text(*modifier) : "";
        value += shown.empty() ? "" : " " + shown;
        if (!shown.empty())
            modifiers.push_back(shown);
    }
    std::string text = "[" + characteristic_text(type) + " | " + value;
    nlohmann::ordered_json datums = nlohmann::ordered_json::array();
    const KEPXPMI_DRF* frame = row->GetDRF();
    // A row without a frame adds no compartments and leaves datums an empty array.
    for (int i = 0; frame != nullptr && i < frame->get_dref_count(); ++i) {
        text += " | " + compartment_text(frame->get_dref_at(i));
        datums.push_back(compartment_text(frame->get_dref_at(i), false));
    }
    // nlohmann reads a braced list as an object when each element is a pair led by a string;
    // unit_basis holds two numbers, so that inner list becomes an array.
    out.value(name, text + "]",
              {{"characteristic", characteristic_text(type)},
               {"zone_shape", shape},
               {"tolerance", row->GetToleranceMagnitude()},
               {"unit_basis", {row->GetRateUnit1(), row->GetRateUnit2()}},
               {"refinement", row->GetRefinementTol()},
               {"zone_modifiers", std::move(modifiers)},
               {"datums", std::move(datums)}});
}

void print_geometric_tolerance(const ENTITY& entity, entity_fields& out) {
    const ATTRIB_KEPXPMI_GEOM_TOL& tolerance = static_cast<const ATTRIB_KEPXPMI_GEOM_TOL&>(entity);
    std::vector<const ENTITY*> frames;
    // Each row a field of its own name, which JSON keys and the comparison of two models go by:
    // "composite row", then "composite row 2" and on for a frame of more rows.
    for (int i = 0; i < tolerance.get_geom_tol_row_count(); ++i) {
        // Starts null, and a null row is printed as absent below, so the call's result is not
        // tested.
        KEPXPMI_GEOM_TOL_ROW* row = nullptr;
        tolerance.get_geom_tol_row_at(i, row);
        // Index 0, 1 and 2 give "feature control frame", "composite row" and "composite row 2".
        // The characteristic belongs to the tolerance and is the same in each row.
        const std::string name = i == 0   ? "feature control frame"
                                 : i == 1 ? "composite row"
                                          : "composite row " + std::to_string(i);
        print_tolerance_row(name.c_str(), tolerance.get_tolerance_type(), row, out);
        // A missing row adds a null, so the frames stay in step with the rows.
        frames.push_back(row != nullptr ? row->GetDRF() : nullptr);
    }
    out.refs("frames", frames);
    out.flag("all around", tolerance.get_all_around());
    out.string("note", tolerance.get_note());
    // Printing builds nothing: an attribute read from a file before 1800 may have no info.
    const KEPXPMI_GEOM_TOL_INFO* info = tolerance.get_info();
    if (info == nullptr) {
        out.absent("info");
        return;
    }
    out.wide("wide note", info->GetNote());
    // Without a structured note the field is not written at all, unlike the ones that say absent.
    if (info->GetPMINote() != nullptr)
        print_note_parts(*info->GetPMINote(), out);
    out.ref("display properties", info->GetDisplayProperties());
}

// A restore makes each row of the tolerance, and each of the rows' zone modifiers.
int geometric_tolerance_inline(const ENTITY& entity) {
    const ATTRIB_KEPXPMI_GEOM_TOL& tolerance = static_cast<const ATTRIB_KEPXPMI_GEOM_TOL&>(entity);
    int made = 0;
    for (int i = 0; i < tolerance.get_geom_tol_row_count(); ++i) {
        // Rows with 2 and 0 zone modifiers count (1 + 2) + (1 + 0) = 4, the 1 being the row
        // itself.
        KEPXPMI_GEOM_TOL_ROW* row = nullptr;
        if (tolerance.get_geom_tol_row_at(i, row) && row != nullptr)
            made += 1 + row->GetZoneModifierCount();
    }
    return made;
}

// The dimension as a drawing shows it: the value, then the limits ("25.40 +0.05/-0.02").
void print_dimension(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_DIMENSION& dimension = static_cast<const KEPXPMI_DIMENSION&>(entity);
    // The text is for reading; JSON carries the numbers unrounded, with the decimals beside them,
    // and null for a value or precision that says nothing.
    out.value("dimension", dimension_label(dimension),
              {{"value", dimension_value(dimension.get_dimension_value())},
               {"upper_limit", dimension.get_dimtol_upper_limit()},
               {"lower_limit", dimension.get_dimtol_lower_limit()},
               {"value_decimals", decimals(dimension.get_dimval_precision())},
               {"tolerance_decimals", decimals(dimension.get_dimtol_precision())}});
    out.text("type", dimension_type_text(dimension.get_dimension_type()));
    out.text("subtype", dimension_subtype_text(dimension.get_dimension_subtype()));
    // Each side is "none" on its own when missing, so a lone lower text B reads none/"B"; JSON
    // holds the two as an array.
    const field_item upper = dimension_text(dimension.get_alphanum_tol_upper_val());
    const field_item lower = dimension_text(dimension.get_alphanum_tol_lower_val());
    out.value("alphanumeric tolerances", upper.text + "/" + lower.text, {upper.value, lower.value});
    out.add("note", dimension_text(dimension.get_note()));
    out.flag("valid", dimension.is_valid());
    const KEPXPMI_DIMENSION_INFO* info = dimension.get_record();
    if (info == nullptr) {
        out.absent("info");
        return;
    }
    print_note_parts(*info->GetPMINote(), out);
    out.add("hole callout", dimension_text(info->GetHoleCalloutAlphanumricValue()));
    out.add("fake dimension", dimension_text(info->GetFakeDimensionAlphanumricValue()));
    KEPposition first, second;
    // The points are used only when the call reports success. They read "(0, 0, 0) to (25.4, 0,
    // 0)" in the text and make an array of two arrays in JSON.
    if (info->GetDimLineExtremities(first, second)) {
        const field_item from = position_item(first), to = position_item(second);
        out.value("dimension line", from.text + " to " + to.text, {from.value, to.value});
    } else {
        out.absent("dimension line");
    }
    out.ref("display properties", info->GetDisplayProperties());
}

void print_roughness(const ENTITY& entity, entity_fields& out) {
    const ATTRIB_KEPXPMI_ROUGHNESS& roughness =
        static_cast<const ATTRIB_KEPXPMI_ROUGHNESS&>(entity);
    std::vector<field_item> fields;
    // A null field stays in the list as null, so the others keep their index.
    for (int i = 0; i < roughness.get_field_count(); ++i)
        fields.push_back(string_item(roughness.get_field_at(i)));
    out.list("fields", std::move(fields));
    out.integer("obtention", roughness.get_obtention_type());
    out.integer("applicability", roughness.get_applicability_type());
    out.real("scale factor", roughness.get_scale_factor());
    // An attribute read from a file before 1800 has no info: it has no display properties either.
    const KEPXPMI_ROUGHNESS_INFO* info = roughness.get_record();
    out.ref("display properties", info != nullptr ? info->GetDisplayProperties() : nullptr);
}

const char* identifier_of(const restore_def* first, int type_number) {
    // Searches the class tree depth first: a class, then its subclasses, then its next sibling.
    // The recursion ends where a class has no subclasses, as a null first makes the loop run zero
    // times.
    for (const restore_def* def = first; def != nullptr; def = def->next_sibling()) {
        if (def->type_number() == type_number)
            return def->id();
        if (const char* found = identifier_of(def->first_subclass(), type_number))
            return found;
    }
    return nullptr;
}

}  // namespace

const std::vector<entity_printer>& entity_printers() {
    // Built once, on the first call. All printers whose test accepts an entity run, not just the
    // first, and their fields follow the order of this table. A new entry needs a test that
    // guarantees the class its function casts to, and a third function if a restore makes further
    // objects along with the entity; left out, that member is null.
    static const std::vector<entity_printer> printers = {
        {is_BODY, print_body},
        {is_FACE, print_face},
        {is_EDGE, print_edge},
        {is_APOINT, print_point},
        {is_KEPCOLLECTION, print_collection},
        {is_ATTRIB_COLLECTION_MEMBER, print_collection_link},
        {is_ATTRIB_GEN_NAME, print_named},
        {is_ATTRIB_GEN_INTEGER, print_integer},
        {is_ATTRIB_GEN_REAL, print_real},
        {is_ATTRIB_GEN_STRING, print_string},
        {is_ATTRIB_GEN_WSTRING, print_wide_string},
        {is_ATTRIB_GEN_POSITION, print_position},
        {is_KEPXPMI_LEADER_GEN, print_leader},
        {is_KEPXPMI_TEXT_PROPERTIES, print_text_properties},
        {is_KEPXPMI_DISPLAY_PROPERTIES, print_display_properties},
        {is_KEPXPMI_EXTENDED_INFO, print_extended_info},
        {is_KEPXPMI_DATUM, print_datum},
        {is_KEPXPMI_DATUMTGT, print_datum_target},
        {is_ATTRIB_KEPXPMI_DATUM, print_datum_attribute},
        {is_ATTRIB_KEPXPMI_DATUM_TARGET, print_datum_target_attribute},
        {is_KEPXPMI_DREF, print_datum_reference, datum_reference_inline},
        {is_KEPXPMI_DRF, print_datum_reference_frame},
        {is_ATTRIB_KEPXPMI_GEOM_TOL, print_geometric_tolerance, geometric_tolerance_inline},
        {is_ATTRIB_KEPXPMI_TEXT, print_text_note},
        {is_ATTRIB_KEPXPMI_FLAGNOTE, print_flag_note},
        {is_KEPXPMI_CAPTURE, print_capture},
        {is_KEPXPMI_DIMENSION, print_dimension},
        {is_ATTRIB_KEPXPMI_ROUGHNESS, print_roughness},
    };
    return printers;
}

int made_inline(const ENTITY& entity) {
    int made = 0;
    for (const entity_printer& printer : entity_printers()) {
        if (printer.made_inline != nullptr && printer.is(&entity))
            made += printer.made_inline(entity);
    }
    return made;
}

std::string identifier_chain(const ENTITY& entity) {
    std::string chain;
    // Levels are read from 1 up until -1 ends them, and each new one goes in front: identifiers X
    // at level 1 and Y at level 2 give "Y-X".
    for (int level = 1; entity.identity(level) != -1; ++level) {
        const char* id = identifier_of(ENTITY_subclasses, entity.identity(level));
        // A number not found in the class tree is shown as "?", which keeps its place in the
        // chain.
        chain = std::string(id != nullptr ? id : "?") + (chain.empty() ? "" : "-") + chain;
    }
    return chain.empty() ? entity.type_name() : chain;
}

std::vector<walked_entity> walk_model(const ENTITY_LIST& top_level) {
    // Both the result and the queue of the walk: entities are appended as they are reached and
    // handled in that order, so the nearest to the top level come first.
    std::vector<walked_entity> walked;
    std::unordered_set<const ENTITY*> reached;
    auto reach = [&](const ENTITY* entity) {
        // insert() reports whether the entity is new. This one test drops nulls, keeps duplicates
        // out and makes the walk end on references that run in circles.
        if (entity != nullptr && reached.insert(entity).second) {
            walked_entity w;
            w.entity = entity;
            walked.push_back(std::move(w));
        }
    };
    // The list keeps its own cursor, so init() sets it to the start before next() is called until
    // it returns null.
    top_level.init();
    while (const ENTITY* e = top_level.next())
        reach(e);

    std::map<std::string, int> per_class;
    // `walked` grows while it is walked: index, not iterators.
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const ENTITY* e = walked[i].entity;
        // Numbered from 1 within each type name, in the order of the walk: the third entity of a
        // type gets 3. A change in the order in which printers add references can change these
        // numbers.
        walked[i].ordinal = ++per_class[e->type_name()];
        // Collected in a local, not in walked[i]: reach() may append to walked and move its
        // elements while the loops below are still going through the fields.
        entity_fields fields;
        for (const entity_printer& printer : entity_printers()) {
            if (printer.is(e))
                printer.print(*e, fields);
        }
        for (const entity_field& field : fields.all()) {
            for (const field_item& item : field.items)
                reach(item.ref);
        }
        // Only now, when the loops over the fields are done, can they be moved into the entry.
        walked[i].fields = std::move(fields.all());
        for (const ATTRIB* a = e->attrib(); a != nullptr; a = a->next()) {
            // Reference links are the kernel's bookkeeping, not part of the model.
            if (!is_ATTRIB_REFERENCE_LINK(a)) {
                walked[i].attributes.push_back(a);
                reach(a);
            }
        }
        // An attribute also leads to the entity that carries it, so starting from an attribute
        // alone still finds its owner.
        if (is_ATTRIB(e)) {
            walked[i].owner = static_cast<const ATTRIB*>(e)->entity();
            reach(walked[i].owner);
        }
    }
    return walked;
}
