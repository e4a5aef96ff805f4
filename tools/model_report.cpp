#include "model_report.hxx"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "entity_printers.hxx"
#include "vexo/api.hxx"
#include "vexo/attrib.hxx"
#include "vexo/reference.hxx"

namespace {

std::string version_text(int version) {
    return std::to_string(version) + " (" + std::to_string(version / 100) + "." +
           std::to_string(version % 100) + ")";
}

// One entity as the dump lists it: its record index, class, identifier chain and tag (after
// `mark`, if any), then its owner, fields and attributes one to a line, indented below it.
void print_record(FILE* out, const model_view& view, const walked_entity& w, int indent,
                  const std::string& mark = std::string()) {
    const ENTITY& e = *w.entity;
    const std::string margin(static_cast<std::size_t>(indent), ' ');
    const std::string field_margin = margin + "    ";
    std::fprintf(out, "%s%s-%ld %s [%s] tag %ld%s\n", margin.c_str(), mark.c_str(), view.index(&e),
                 e.type_name(), identifier_chain(e).c_str(), e.tag(),
                 view.is_top_level(&e) ? " top-level" : "");
    const auto label = [&view](const ENTITY* entity) { return view.label(entity); };
    if (is_ATTRIB(&e))
        std::fprintf(out, "%sowner: %s\n", field_margin.c_str(), label(w.owner).c_str());
    for (const entity_field& field : w.fields)
        std::fprintf(out, "%s%s: %s\n", field_margin.c_str(), field.name.c_str(),
                     items_text(field, label).c_str());
    if (!w.attributes.empty()) {
        std::string line;
        for (const ENTITY* a : w.attributes)
            line += (line.empty() ? "" : ", ") + label(a);
        std::fprintf(out, "%sattributes: %s\n", field_margin.c_str(), line.c_str());
    }
}

// The deepest level of a group or of the views that is indented as deep as it lies. A file may
// nest attributes a million deep: indenting each level further would make the dump grow with
// the square of the file. Deeper entries are indented as this level, their depth written first.
constexpr int deepest_indented_level = 16;

// A PMI object or captured view at its depth below the group's own, which stand at `indent`.
void print_entry(FILE* out, const model_view& view, const model_view::pmi_entry& entry,
                 int indent) {
    if (entry.depth <= deepest_indented_level) {
        print_record(out, view, *entry.entity, indent + 2 * entry.depth);
        return;
    }
    print_record(out, view, *entry.entity, indent + 2 * deepest_indented_level,
                 "[depth " + std::to_string(entry.depth) + "] ");
}

// "<class>#<n>": the walk numbers each class's entities from 1.
std::string walk_label(const walked_entity& w) {
    return std::string(w.entity->type_name()) + "#" + std::to_string(w.ordinal);
}

class summary {
  public:
    summary(FILE* out, const std::vector<walked_entity>& walked) : out_(out), walked_(walked) {
        for (const walked_entity& w : walked_)
            by_entity_.emplace(w.entity, &w);
    }

    void print_classes() const {
        std::vector<std::pair<std::string, int>> counts;
        for (const walked_entity& w : walked_) {
            auto it = std::find_if(counts.begin(), counts.end(),
                                   [&](const auto& c) { return c.first == w.entity->type_name(); });
            if (it == counts.end())
                counts.emplace_back(w.entity->type_name(), 1);
            else
                ++it->second;
        }
        std::string line;
        for (const auto& [name, count] : counts)
            line += (line.empty() ? "" : ", ") + name + " " + std::to_string(count);
        std::fprintf(out_, "  classes: %s\n", line.c_str());
    }

    void print_trees() const {
        for (const walked_entity& w : walked_) {
            if (!is_ATTRIB(w.entity) || static_cast<const ATTRIB*>(w.entity)->entity() == nullptr)
                print_tree(w, 1);
        }
    }

  private:
    std::string label(const ENTITY* entity) const {
        if (entity == nullptr)
            return "null";
        return walk_label(*by_entity_.at(entity));
    }

    // An entity, then its attributes one level deeper, depth first. The stack is explicit: a
    // file may nest attributes a million deep.
    void print_tree(const walked_entity& root, int root_depth) const {
        std::vector<std::pair<const walked_entity*, int>> pending{{&root, root_depth}};
        while (!pending.empty()) {
            const auto [w, depth] = pending.back();
            pending.pop_back();
            print_line(*w, depth);
            const std::size_t first_child = pending.size();
            for (const ATTRIB* a = w->entity->attrib(); a != nullptr; a = a->next()) {
                auto it = by_entity_.find(a);
                if (it != by_entity_.end())
                    pending.emplace_back(it->second, depth + 1);
            }
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first_child), pending.end());
        }
    }

    void print_line(const walked_entity& w, int depth) const {
        std::string line(static_cast<std::size_t>(depth) * 2, ' ');
        line += label(w.entity);
        const char* separator = ": ";
        for (const entity_field& field : w.fields) {
            line += separator + field.name + " = " +
                    items_text(field, [this](const ENTITY* e) { return label(e); });
            separator = "; ";
        }
        std::fprintf(out_, "%s\n", line.c_str());
    }

    FILE* out_;
    const std::vector<walked_entity>& walked_;
    std::unordered_map<const ENTITY*, const walked_entity*> by_entity_;
};

}  // namespace

void print_summary(FILE* out, const char* title, const ENTITY_LIST& top_level) {
    const std::vector<walked_entity> walked = walk_model(top_level);
    std::fprintf(out, "%s: %zu entities\n", title, walked.size());
    const summary s(out, walked);
    s.print_classes();
    s.print_trees();
}

left_out_entities find_left_out(const ENTITY_LIST& top_level) {
    std::vector<walked_entity> left_out;
    for (walked_entity& w : walk_model(top_level)) {
        if (!w.entity->savable())
            left_out.push_back(std::move(w));
    }
    // savable() answers for the set version: ask it again at the current one, then set back.
    const int set_version = get_save_version_number();
    api_save_version(VEXO_CURRENT_VERSION / 100, VEXO_CURRENT_VERSION % 100);
    left_out_entities sorted;
    for (const walked_entity& w : left_out)
        (w.entity->savable() ? sorted.by_version : sorted.never_saved).push_back(walk_label(w));
    api_save_version(set_version / 100, set_version % 100);
    return sorted;
}

void print_dump(FILE* out, const restored_model& file, const model_view& view) {
    const FileInfo& header = file.header;
    std::fprintf(out, "File %s (%s form)\n", file.name.c_str(), file.text_mode ? "text" : "binary");
    std::fprintf(out, "Header\n");
    std::fprintf(out, "  version: %s\n", version_text(header.version()).c_str());
    std::fprintf(out, "  entities: %d\n", header.entity_count());
    std::fprintf(out, "  top-level: %d\n", view.top_level_count());
    std::fprintf(out, "  product id: %s\n", quoted(header.product_id()).c_str());
    std::fprintf(out, "  release: %s\n", quoted(header.release()).c_str());
    std::fprintf(out, "  date: %s\n", quoted(header.date()).c_str());

    if (!view.carriers().empty()) {
        std::fprintf(out, "PMI\n");
        for (const model_view::carrier_group& group : view.carriers()) {
            std::fprintf(out, "  on %s\n",
                         group.carrier != nullptr ? view.label(group.carrier->entity).c_str()
                                                  : "no model entity");
            for (const model_view::pmi_entry& entry : group.objects)
                print_entry(out, view, entry, 4);
        }
    }
    if (!view.views().empty()) {
        std::fprintf(out, "Views\n");
        for (const model_view::pmi_entry& entry : view.views())
            print_entry(out, view, entry, 2);
    }
    std::fprintf(out, "Model\n");
    for (const walked_entity* w : view.model_entities())
        print_record(out, view, *w, 2);
    const std::size_t shown = view.entities().size();
    if (shown < static_cast<std::size_t>(header.entity_count()))
        std::fprintf(out,
                     "  (%zu of the file's records are not shown: no entity shown leads to them)\n",
                     static_cast<std::size_t>(header.entity_count()) - shown);
    if (!file.warnings.empty()) {
        std::fprintf(out, "Warnings\n");
        // A warning may quote the file (a class identifier holds any bytes): one line each.
        for (const std::string& warning : file.warnings)
            std::fprintf(out, "  %s\n", escaped(warning).c_str());
    }
}

void delete_model(const ENTITY_LIST& top_level) {
    // The walk starts with the top-level entities, whose loss takes what they own along; the
    // rest are lost only when nothing took them yet. What an entity names without owning it
    // (the leaders and text properties of display properties) is lost here, one by one. A
    // failed loss shows in main's check of the memory still held.
    for (const walked_entity& w : walk_model(top_level)) {
        // The walk reads the model through const accessors; the model is ours to delete.
        ENTITY* e = const_cast<ENTITY*>(w.entity);
        if (!e->is_deleted())
            api_del_entity(e);
    }
}
