#include "entity_printers.hxx"

#include <charconv>
#include <cstdio>
#include <map>
#include <unordered_set>

#include "kepxpmi/att_kepxpmi_datum.hxx"
#include "kepxpmi/att_kepxpmi_datum_target.hxx"
#include "kepxpmi/kepxpmi_datum.hxx"
#include "kepxpmi/kepxpmi_datumtgt.hxx"
#include "kepxpmi/kepxpmi_display_properties.hxx"
#include "kepxpmi/kepxpmi_dref.hxx"
#include "kepxpmi/kepxpmi_drf.hxx"
#include "kepxpmi/kepxpmi_extended_info.hxx"
#include "kepxpmi/kepxpmi_leader_gen.hxx"
#include "kepxpmi/kepxpmi_text_properties.hxx"
#include "vexo/collection.hxx"
#include "vexo/model.hxx"
#include "vexo/named_attrib.hxx"
#include "vexo/reference.hxx"
#include "vexo/widetext.hxx"

void entity_fields::text(const char* name, std::string value) {
    field_item item;
    item.text = std::move(value);
    fields_.push_back({name, {std::move(item)}});
}

void entity_fields::ref(const char* name, const ENTITY* entity) {
    refs(name, {entity});
}

void entity_fields::refs(const char* name, const std::vector<const ENTITY*>& entities) {
    entity_field field{name, {}};
    for (const ENTITY* e : entities) {
        field_item item;
        item.ref = e;
        item.is_ref = true;
        field.items.push_back(std::move(item));
    }
    fields_.push_back(std::move(field));
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace {

// The shortest text that reads back as the same double, as the file writes it.
std::string real_text(double value) {
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

std::string position_text(const KEPposition& p) {
    return "(" + real_text(p.x()) + ", " + real_text(p.y()) + ", " + real_text(p.z()) + ")";
}

std::string vector_text(const KEPvector& v) {
    return "(" + real_text(v.x()) + ", " + real_text(v.y()) + ", " + real_text(v.z()) + ")";
}

// A style flag is 0 or 1 as made; a file may hold any integer, shown as it is.
std::string flag_text(int flag) {
    return flag == 0 ? "no" : flag == 1 ? "yes" : std::to_string(flag);
}

std::vector<const ENTITY*> leader_refs(const VOID_LIST& leaders) {
    std::vector<const ENTITY*> refs;
    for (int i = 0; i < leaders.count(); ++i)
        refs.push_back(static_cast<const KEPXPMI_LEADER_GEN*>(leaders[i]));
    return refs;
}

std::string wide_text(const wchar_t* wide) {
    if (wide == nullptr)
        return "null";
    char* utf8 = nullptr;
    make_utf8_then_encode(wide, utf8);
    std::string text = quoted(utf8);
    vexo_delete_array(utf8);
    return text;
}

std::string text_or_null(const char* text) {
    return text != nullptr ? quoted(text) : "null";
}

void print_body(const ENTITY& entity, entity_fields& out) {
    const BODY& body = static_cast<const BODY&>(entity);
    std::vector<const ENTITY*> faces;
    for (int i = 0; i < body.face_count(); ++i)
        faces.push_back(body.face(i));
    out.refs("faces", faces);
}

void print_face(const ENTITY& entity, entity_fields& out) {
    const FACE& face = static_cast<const FACE&>(entity);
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
    out.text("coords", position_text(point.coords()));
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
    out.text("name", text_or_null(static_cast<const ATTRIB_GEN_NAME&>(entity).name()));
}

void print_integer(const ENTITY& entity, entity_fields& out) {
    out.text("value", std::to_string(static_cast<const ATTRIB_GEN_INTEGER&>(entity).value()));
}

void print_real(const ENTITY& entity, entity_fields& out) {
    out.text("value", real_text(static_cast<const ATTRIB_GEN_REAL&>(entity).value()));
}

void print_string(const ENTITY& entity, entity_fields& out) {
    out.text("value", text_or_null(static_cast<const ATTRIB_GEN_STRING&>(entity).value()));
}

void print_wide_string(const ENTITY& entity, entity_fields& out) {
    out.text("value", wide_text(static_cast<const ATTRIB_GEN_WSTRING&>(entity).value()));
}

void print_position(const ENTITY& entity, entity_fields& out) {
    out.text("value", position_text(static_cast<const ATTRIB_GEN_POSITION&>(entity).value()));
}

void print_leader(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_LEADER_GEN& leader = static_cast<const KEPXPMI_LEADER_GEN&>(entity);
    out.text("head point", position_text(leader.get_head_pt()));
    out.text("tail point", position_text(leader.get_tail_pt()));
    out.text("version", std::to_string(leader.get_version()));
}

void print_text_properties(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_TEXT_PROPERTIES& text = static_cast<const KEPXPMI_TEXT_PROPERTIES&>(entity);
    if (text.get_record() == nullptr) {
        out.text("record", "absent");
        return;
    }
    const double* color = text.get_color();
    out.text("font type", std::to_string(text.get_font_type()));
    out.text("fixed pitch", flag_text(text.is_fixed_pitch()));
    out.text("bold", flag_text(text.is_bold()));
    out.text("italic", flag_text(text.is_italic()));
    out.text("underline", flag_text(text.is_underline()));
    out.text("strike-through", flag_text(text.is_strike_through()));
    out.text("overline", flag_text(text.is_overline()));
    out.text("ratio", real_text(text.get_ratio()));
    out.text("slant", real_text(text.get_slant()));
    out.text("height", real_text(text.get_height()));
    out.text("colour", "(" + real_text(color[0]) + ", " + real_text(color[1]) + ", " +
                           real_text(color[2]) + ")");
}

void print_display_properties(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_DISPLAY_PROPERTIES& display =
        static_cast<const KEPXPMI_DISPLAY_PROPERTIES&>(entity);
    if (display.get_record() == nullptr) {
        out.text("record", "absent");
        return;
    }
    if (display.get_record()->GetDisplayPosition() == nullptr) {
        out.text("position", "absent");
    } else {
        out.text("display point", position_text(display.get_disp_pt()));
        out.text("plane normal", vector_text(display.get_disp_plane_normal()));
        out.text("primary direction", vector_text(display.get_primary_direction()));
    }
    out.refs("leaders", leader_refs(display.get_leaders()));
    out.ref("text properties", display.get_text_properties());
}

void print_extended_info(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_EXTENDED_INFO& info = static_cast<const KEPXPMI_EXTENDED_INFO&>(entity);
    out.text("display point", position_text(info.get_disp_pt()));
    out.text("plane normal", vector_text(info.get_disp_plane_normal()));
    out.text("primary direction", vector_text(info.get_primary_direction()));
    out.refs("leaders", leader_refs(info.get_leaders()));
}

template <class Info>
const ENTITY* display_properties_of(const Info* info) {
    return info != nullptr ? info->GetDisplayProperties() : nullptr;
}

void print_datum(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_DATUM& datum = static_cast<const KEPXPMI_DATUM&>(entity);
    out.text("label", text_or_null(datum.get_label()));
    std::vector<const ENTITY*> targets;
    for (int i = 0; i < datum.get_datumtgt_count(); ++i)
        targets.push_back(datum.get_datumtgt_at(i));
    out.refs("targets", targets);
    out.ref("display properties", display_properties_of(datum.get_info()));
}

void print_datum_target(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_DATUMTGT& target = static_cast<const KEPXPMI_DATUMTGT&>(entity);
    out.text("name", text_or_null(target.get_name()));
    out.text("note", text_or_null(target.get_note()));
    out.text("type", std::to_string(target.get_datum_target_type()));
    out.ref("datum", target.owner());
    out.ref("geometry", target.get_geometry());
    out.refs("positions", {target.get_position1(), target.get_position2()});
    out.ref("display properties", display_properties_of(target.get_info()));
}

void print_datum_attribute(const ENTITY& entity, entity_fields& out) {
    out.ref("datum", static_cast<const ATTRIB_KEPXPMI_DATUM&>(entity).get_datum());
}

void print_datum_target_attribute(const ENTITY& entity, entity_fields& out) {
    out.ref("target", static_cast<const ATTRIB_KEPXPMI_DATUM_TARGET&>(entity).get_datum_target());
}

// A datum reference as a frame's compartment shows it: its datums by label, each with the
// symbol of its datum modifier ((M) maximum material, (L) least material, (S) regardless of
// feature size, (F) free state, (P) projected), joined with '-'; '-' alone when it holds none.
std::string compartment_text(const KEPXPMI_DREF* reference) {
    static const char* const symbols[] = {"", "(M)", "(L)", "(S)", "(F)", "(P)"};
    std::string text;
    for (int i = 0; reference != nullptr && i < reference->get_datum_count(); ++i) {
        KEPXPMI_DATUM* datum = nullptr;
        datum_modifier_type modifier{};
        if (!reference->get_datum_at(i, datum, modifier))
            continue;
        text += text.empty() ? "" : "-";
        text += datum != nullptr && datum->get_label() != nullptr ? datum->get_label() : "?";
        text += symbols[modifier];
    }
    return text.empty() ? "-" : text;
}

void print_datum_reference(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_DREF& reference = static_cast<const KEPXPMI_DREF&>(entity);
    out.text("compartment", compartment_text(&reference));
    std::vector<const ENTITY*> datums;
    for (int i = 0; i < reference.get_datum_count(); ++i) {
        KEPXPMI_DATUM* datum = nullptr;
        datum_modifier_type modifier{};
        reference.get_datum_at(i, datum, modifier);
        datums.push_back(datum);
    }
    out.refs("datums", datums);
    out.text("note", text_or_null(reference.get_note()));
    out.ref("display properties", display_properties_of(reference.get_info()));
}

// A restore makes each modified datum of the reference, and each of its zone modifiers.
int datum_reference_inline(const ENTITY& entity) {
    const KEPXPMI_DREF& reference = static_cast<const KEPXPMI_DREF&>(entity);
    int made = 0;
    for (int i = 0; i < reference.GetModifiedDatumCount(); ++i) {
        KEPXPMI_MODIFIED_DATUM* modified_datum = nullptr;
        if (reference.GetDatumAt(i, modified_datum) && modified_datum != nullptr)
            made += 1 + modified_datum->GetModifierCount();
    }
    return made;
}

void print_datum_reference_frame(const ENTITY& entity, entity_fields& out) {
    const KEPXPMI_DRF& frame = static_cast<const KEPXPMI_DRF&>(entity);
    std::string compartments;
    std::vector<const ENTITY*> references;
    for (int i = 0; i < frame.get_dref_count(); ++i) {
        compartments += (i == 0 ? "" : " | ") + compartment_text(frame.get_dref_at(i));
        references.push_back(frame.get_dref_at(i));
    }
    out.text("compartments", compartments.empty() ? "none" : compartments);
    out.refs("references", references);
    out.text("note", text_or_null(frame.get_note()));
    out.ref("display properties", display_properties_of(frame.get_info()));
}

const char* identifier_of(const restore_def* first, int type_number) {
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
    for (int level = 1; entity.identity(level) != -1; ++level) {
        const char* id = identifier_of(ENTITY_subclasses, entity.identity(level));
        chain = std::string(id != nullptr ? id : "?") + (chain.empty() ? "" : "-") + chain;
    }
    return chain.empty() ? entity.type_name() : chain;
}

std::vector<walked_entity> walk_model(const ENTITY_LIST& top_level) {
    std::vector<walked_entity> walked;
    std::unordered_set<const ENTITY*> reached;
    auto reach = [&](const ENTITY* entity) {
        if (entity != nullptr && reached.insert(entity).second) {
            walked_entity w;
            w.entity = entity;
            walked.push_back(std::move(w));
        }
    };
    top_level.init();
    while (const ENTITY* e = top_level.next())
        reach(e);

    std::map<std::string, int> per_class;
    // `walked` grows while it is walked: index, not iterators.
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const ENTITY* e = walked[i].entity;
        walked[i].ordinal = ++per_class[e->type_name()];
        entity_fields fields;
        for (const entity_printer& printer : entity_printers()) {
            if (printer.is(e))
                printer.print(*e, fields);
        }
        for (const entity_field& field : fields.all()) {
            for (const field_item& item : field.items)
                reach(item.ref);
        }
        walked[i].fields = std::move(fields.all());
        for (const ATTRIB* a = e->attrib(); a != nullptr; a = a->next()) {
            // Reference links are the kernel's bookkeeping, not part of the model.
            if (!is_ATTRIB_REFERENCE_LINK(a))
                reach(a);
        }
        if (is_ATTRIB(e))
            reach(static_cast<const ATTRIB*>(e)->entity());
    }
    return walked;
}
