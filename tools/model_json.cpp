#include "model_json.hxx"

#include <algorithm>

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

nlohmann::ordered_json entries_json(const model_view& view,
                                    const std::vector<model_view::pmi_entry>& entries) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const model_view::pmi_entry& entry : entries)
        list.push_back(entity_json(view, *entry.entity, true, entry.parent));
    return list;
}

}  // namespace

nlohmann::ordered_json dump_json(const restored_model& file, const model_view& view) {
    const FileInfo& header = file.header;
    nlohmann::ordered_json pmi = nlohmann::ordered_json::array();
    for (const model_view::carrier_group& group : view.carriers()) {
        pmi.push_back({{"carrier",
                        ref_json(view, group.carrier != nullptr ? group.carrier->entity : nullptr)},
                       {"objects", entries_json(view, group.objects)}});
    }
    nlohmann::ordered_json model = nlohmann::ordered_json::array();
    for (const walked_entity* w : view.model_entities())
        model.push_back(entity_json(view, *w, false, nullptr));
    const std::size_t shown = view.entities().size();
    const std::size_t records = static_cast<std::size_t>(std::max(header.entity_count(), 0));
    return {
        {"file", file.name},
        {"form", file.text_mode ? "text" : "binary"},
        {"header",
         {{"version", header.version()},
          {"entities", header.entity_count()},
          {"top_level", view.top_level_count()},
          {"product_id", header.product_id()},
          {"release", header.release()},
          {"date", header.date()}}},
        {"pmi", std::move(pmi)},
        {"views", entries_json(view, view.views())},
        {"model", std::move(model)},
        {"not_shown", shown < records ? records - shown : 0},
        {"warnings", file.warnings},
    };
}
