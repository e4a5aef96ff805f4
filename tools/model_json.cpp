#include "model_json.hxx"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "vexo/attrib.hxx"

namespace {

// A field's name as a JSON key: "display properties" is "display_properties".
std::string json_key(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        if (c == ' ' || c == '-')
            c = '_';
    }
    return key;
}

nlohmann::ordered_json ref_json(const model_view& view, const ENTITY* entity) {
    if (entity == nullptr)
        return nullptr;
    return {{"index", view.index(entity)}, {"class", entity->type_name()}};
}

nlohmann::ordered_json item_json(const model_view& view, const field_item& item) {
    return item.is_ref ? ref_json(view, item.ref) : item.value;
}

// An entity of the PMI tree names its parent there (null for a group's own); one of the model
// does not.
nlohmann::ordered_json entity_json(const model_view& view, const walked_entity& w, bool in_tree,
                                   const walked_entity* parent) {
    const ENTITY& e = *w.entity;
    nlohmann::ordered_json json = {
        {"index", view.index(&e)},
        {"class", e.type_name()},
        {"chain", identifier_chain(e)},
        {"tag", e.tag()},
        {"top_level", view.is_top_level(&e)},
    };
    if (in_tree)
        json["parent"] = ref_json(view, parent != nullptr ? parent->entity : nullptr);
    if (is_ATTRIB(&e))
        json["owner"] = ref_json(view, w.owner);
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (const entity_field& field : w.fields) {
        nlohmann::ordered_json value = nlohmann::ordered_json::array();
        for (const field_item& item : field.items)
            value.push_back(item_json(view, item));
        fields[json_key(field.name)] = field.is_list ? std::move(value) : std::move(value[0]);
    }
    json["fields"] = std::move(fields);
    nlohmann::ordered_json attributes = nlohmann::ordered_json::array();
    for (const ENTITY* a : w.attributes)
        attributes.push_back(ref_json(view, a));
    json["attributes"] = std::move(attributes);
    return json;
}

// Writes a document member by member, each value dumped on its own, so that the dump of a large
// file is never one document in memory. The layout is that of nlohmann's dump with an indent of
// 2: a member or element to a line, nested two spaces deeper.
class json_stream {
  public:
    explicit json_stream(FILE* out) : out_(out) {}

    // Opens an object or array as the next member ("key": {) or element ({).
    void open(const char* key, char bracket) {
        begin(key);
        std::fputc(bracket, out_);
        firsts_.push_back(true);
    }
    void close(char bracket) {
        const bool empty = firsts_.back();
        firsts_.pop_back();
        if (!empty) {
            std::fputc('\n', out_);
            indent();
        }
        std::fputc(bracket, out_);
    }
    void value(const char* key, const nlohmann::ordered_json& value) {
        begin(key);
        // Texts from a file need not be UTF-8: what is not is replaced, never refused.
        const std::string text =
            value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        const std::string margin(2 * firsts_.size(), ' ');
        for (const char c : text) {
            std::fputc(c, out_);
            if (c == '\n')
                std::fputs(margin.c_str(), out_);
        }
    }

  private:
    void begin(const char* key) {
        if (!firsts_.empty()) {
            std::fputs(firsts_.back() ? "\n" : ",\n", out_);
            firsts_.back() = false;
            indent();
        }
        if (key != nullptr)
            std::fprintf(out_, "%s: ", nlohmann::ordered_json(key).dump().c_str());
    }
    void indent() {
        for (std::size_t i = 0; i < firsts_.size(); ++i)
            std::fputs("  ", out_);
    }

    FILE* out_;
    std::vector<bool> firsts_;  // per open object or array: nothing written in it yet
};

void write_entries(json_stream& json, const char* key, const model_view& view,
                   const std::vector<model_view::pmi_entry>& entries) {
    json.open(key, '[');
    for (const model_view::pmi_entry& entry : entries)
        json.value(nullptr, entity_json(view, *entry.entity, true, entry.parent));
    json.close(']');
}

}  // namespace

void write_dump_json(FILE* out, const restored_model& file, const model_view& view) {
    const FileInfo& header = file.header;
    json_stream json(out);
    json.open(nullptr, '{');
    json.value("file", file.name);
    json.value("form", file.text_mode ? "text" : "binary");
    json.value("header", {{"version", header.version()},
                          {"entities", header.entity_count()},
                          {"top_level", view.top_level_count()},
                          {"product_id", header.product_id()},
                          {"release", header.release()},
                          {"date", header.date()}});
    json.open("pmi", '[');
    for (const model_view::carrier_group& group : view.carriers()) {
        json.open(nullptr, '{');
        json.value("carrier",
                   ref_json(view, group.carrier != nullptr ? group.carrier->entity : nullptr));
        write_entries(json, "objects", view, group.objects);
        json.close('}');
    }
    json.close(']');
    write_entries(json, "views", view, view.views());
    json.open("model", '[');
    for (const walked_entity* w : view.model_entities())
        json.value(nullptr, entity_json(view, *w, false, nullptr));
    json.close(']');
    const std::size_t shown = view.entities().size();
    const std::size_t records = static_cast<std::size_t>(std::max(header.entity_count(), 0));
    json.value("not_shown", shown < records ? records - shown : 0);
    json.value("warnings", file.warnings);
    json.close('}');
    std::fputc('\n', out);
}
