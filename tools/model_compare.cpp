/*
 * Pairs the entities of two walked models and turns the pairs into lines of differences. A matcher
 * starts from the two top-level lists and works through a queue, so each pair found leads to more
 * through its references, attributes and owner. compare_models needs that matching finished first,
 * since it looks up every entity and every reference in the resulting maps. Fields are then
 * compared as text, with both sides written in the first model's labels.
 */
#include "model_compare.hxx"

#include <cstring>
#include <deque>
#include <unordered_map>

#include "vexo/api.hxx"
#include "vexo/file.hxx"

namespace {

// A plain value becomes null, which matcher::pair skips, so a field without references pairs
// nothing.
std::vector<const ENTITY*> field_refs(const entity_field& field) {
    std::vector<const ENTITY*> refs;
    for (const field_item& item : field.items)
        refs.push_back(item.is_ref ? item.ref : nullptr);
    return refs;
}

const entity_field* field_named(const walked_entity& w, const std::string& name) {
    for (const entity_field& field : w.fields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

// Keeps a one-to-one matching: an entity enters both maps together and is never matched again.
// Both views must outlive the matcher, which holds references to them and queues pointers into
// them.
class matcher {
  public:
    matcher(const model_view& first, const model_view& second) : first_(first), second_(second) {}

    // Pairs entities in both lists: each of the second takes the next of the first, in order,
    // that is of its class and not yet matched; what lies between is skipped.
    void pair(const std::vector<const ENTITY*>& firsts, const std::vector<const ENTITY*>& seconds) {
        std::size_t from = 0;
        for (const ENTITY* s : seconds) {
            if (s == nullptr || to_first_.count(s) != 0 || second_.find(s) == nullptr)
                continue;
            // When the search finds no partner, `from` stays put, so an entity new in the second
            // list uses up none of the first. With classes A, B, A against B, C, A, the B takes
            // index 1, C finds nothing, and the last A takes index 2; the first A is left for
            // another path to match.
            for (std::size_t k = from; k < firsts.size(); ++k) {
                const ENTITY* f = firsts[k];
                if (f == nullptr || to_second_.count(f) != 0 || first_.find(f) == nullptr ||
                    std::strcmp(f->type_name(), s->type_name()) != 0)
                    continue;
                to_second_.emplace(f, s);
                to_first_.emplace(s, f);
                // Queued once per match, which is what ends the loop in match_all even when
                // references form cycles.
                pending_.emplace_back(first_.find(f), second_.find(s));
                from = k + 1;
                break;
            }
        }
    }

    void match_all(const ENTITY_LIST& first_top, const ENTITY_LIST& second_top) {
        pair(list_of(first_top), list_of(second_top));
        while (!pending_.empty()) {
            // Copied out before the pop, and the calls to pair below may append to the queue.
            const auto [f, s] = pending_.front();
            pending_.pop_front();
            for (const entity_field& field : s->fields) {
                if (const entity_field* same = field_named(*f, field.name))
                    pair(field_refs(*same), field_refs(field));
            }
            pair(f->attributes, s->attributes);
            pair({f->owner}, {s->owner});
        }
    }

    const ENTITY* second_of(const ENTITY* first) const {
        const auto it = to_second_.find(first);
        return it != to_second_.end() ? it->second : nullptr;
    }
    const ENTITY* first_of(const ENTITY* second) const {
        const auto it = to_first_.find(second);
        return it != to_first_.end() ? it->second : nullptr;
    }

  private:
    static std::vector<const ENTITY*> list_of(const ENTITY_LIST& list) {
        std::vector<const ENTITY*> entities;
        list.init();
        while (const ENTITY* e = list.next())
            entities.push_back(e);
        return entities;
    }

    const model_view& first_;
    const model_view& second_;
    std::unordered_map<const ENTITY*, const ENTITY*> to_second_;
    std::unordered_map<const ENTITY*, const ENTITY*> to_first_;
    std::deque<std::pair<const walked_entity*, const walked_entity*>> pending_;
};

// Why the save left out an entity that it reached or did not reach.
std::string why_left_out(const ENTITY& entity) {
    // The reason is worked out now, not during the save, so it holds only while the save's version
    // is still set and the entity still exists.
    const int version = get_save_version_number();
    if (entity.savable())
        return "nothing saved at version " + std::to_string(version) + " leads to it";
    // savable() answers for the set version: ask it again at the current one, then set back.
    api_save_version(VEXO_CURRENT_VERSION / 100, VEXO_CURRENT_VERSION % 100);
    const bool ever = entity.savable();
    // Splits the number as it was set: 1605 goes back as 16 and 5.
    api_save_version(version / 100, version % 100);
    return ever ? "not saved at version " + std::to_string(version) : "never saved";
}

// What a field shows when it holds nothing, which a model that lacks the field does not lose.
bool holds_nothing(const std::string& text) {
    // Compares the whole line, so a list of two null references, "$-1, $-1", still counts as
    // holding something.
    return text == "none" || text == "absent" || text == "null" || text == "$-1";
}

// "$20 text on $4 face", or "$25 display_properties".
std::string entity_label(const model_view& view, const walked_entity& w) {
    std::string label = view.label(w.entity);
    if (w.owner != nullptr && view.find(w.owner) != nullptr)
        label += " on " + view.label(w.owner);
    return label;
}

}  // namespace

model_differences compare_models(const model_view& first, const model_view& second) {
    matcher match(first, second);
    match.match_all(first.top_level(), second.top_level());
    // References of either model written as the first names them; one the first lacks, by the
    // second's label.
    const auto first_label = [&](const ENTITY* e) { return first.label(e); };
    // A matched entity gets the first model's label, so mere renumbering is no change: if $9 in
    // the second matches $4, both sides read "$4". An unmatched one reads like "new $9", which
    // differs from the first's text.
    const auto second_label = [&](const ENTITY* e) {
        if (e == nullptr)
            return first.label(nullptr);
        const ENTITY* f = match.first_of(e);
        return f != nullptr ? first.label(f) : "new " + second.label(e);
    };

    model_differences differences;
    for (const walked_entity* f : first.entities()) {
        const ENTITY* s = match.second_of(f->entity);
        if (s == nullptr) {
            differences.lost.push_back(entity_label(first, *f) + ": " + why_left_out(*f->entity));
            continue;
        }
        // The lookup can't give null, because pair matches only entities that both views find.
        const walked_entity& w = *second.find(s);
        std::string changes, gains;
        const auto note = [](std::string& line, const std::string& change) {
            line += (line.empty() ? "" : "; ") + change;
        };
        for (const entity_field& field : f->fields) {
            const std::string before = items_text(field, first_label);
            const entity_field* now = field_named(w, field.name);
            if (now == nullptr) {
                if (!holds_nothing(before))
                    note(changes, field.name + " " + before + " lost");
                continue;
            }
            const std::string after = items_text(*now, second_label);
            if (after != before)
                note(changes, field.name + " " + before + " -> " + after);
        }
        // The loop above goes by the first model's fields, so those that only the second has need
        // this pass.
        for (const entity_field& field : w.fields) {
            if (field_named(*f, field.name) == nullptr)
                note(gains, field.name + " " + items_text(field, second_label));
        }
        if (!changes.empty())
            differences.changed.push_back(entity_label(first, *f) + ": " + changes);
        if (!gains.empty())
            differences.gained.push_back(entity_label(first, *f) + ": " + gains);
    }
    // Whatever no path paired is left here, labelled by the second model's own numbering.
    for (const walked_entity* s : second.entities()) {
        if (match.first_of(s->entity) == nullptr)
            differences.added.push_back(entity_label(second, *s));
    }
    return differences;
}
