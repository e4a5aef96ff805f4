#include "model_view.hxx"

#include <algorithm>
#include <map>

#include "kepxpmi/kepxpmi_capture.hxx"
#include "kepxpmi/kepxpmi_classes.hxx"
#include "vexo/attrib.hxx"
#include "vexo/collection.hxx"

namespace {

enum class entity_role { model, link, pmi, view };

bool in_class_table(const int* const* table, int type_number) {
    for (; *table != nullptr; ++table) {
        if (**table == type_number)
            return true;
    }
    return false;
}

// The PMI library's classes are PMI, whichever they are; of the kernel's, member links are
// bookkeeping between a collection and its members, and the rest is the model.
entity_role role_of(const ENTITY* entity) {
    if (is_KEPXPMI_CAPTURE(entity))
        return entity_role::view;
    if (in_class_table(kepxpmi_classes(), entity->identity(0)))
        return entity_role::pmi;
    if (is_ATTRIB_COLLECTION_MEMBER(entity))
        return entity_role::link;
    return entity_role::model;
}

// The parent of each walked entity in the tree that the view shows, by position; -1 for none.
// An attribute's is its owner; another PMI object's is the first of its referrers (in walk
// order) of the best kind: attributes, then other PMI objects, then views, then the model's
// entities (a point that a datum target stands on). The model's entities have none. Where those
// choices close a loop (a file may make datums and targets name only each other), the loop is cut
// and the entity at the cut has none.
std::vector<long> tree_parents(const std::vector<walked_entity>& walked,
                               const std::vector<entity_role>& roles,
                               const std::unordered_map<const ENTITY*, long>& position) {
    const auto at = [&position](const ENTITY* entity) {
        const auto it = entity != nullptr ? position.find(entity) : position.end();
        return it != position.end() ? it->second : -1L;
    };
    std::vector<long> parents(walked.size(), -1);
    std::vector<int> ranks(walked.size(), 4);
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const int rank = is_ATTRIB(walked[i].entity)     ? 0
                         : roles[i] == entity_role::pmi  ? 1
                         : roles[i] == entity_role::view ? 2
                                                         : 3;
        for (const entity_field& field : walked[i].fields) {
            for (const field_item& item : field.items) {
                const long j = item.is_ref ? at(item.ref) : -1;
                // The model's entities carry; they hang below nothing.
                if (j >= 0 && j != static_cast<long>(i) && roles[j] != entity_role::model &&
                    rank < ranks[j]) {
                    ranks[j] = rank;
                    parents[j] = static_cast<long>(i);
                }
            }
        }
    }
    for (std::size_t i = 0; i < walked.size(); ++i) {
        if (walked[i].owner != nullptr && at(walked[i].owner) >= 0)
            parents[i] = at(walked[i].owner);
    }
    enum class state { open, climbing, settled };
    std::vector<state> states(walked.size(), state::open);
    std::vector<long> climbed;
    for (std::size_t i = 0; i < walked.size(); ++i) {
        long node = static_cast<long>(i);
        climbed.clear();
        while (node >= 0 && states[node] == state::open) {
            states[node] = state::climbing;
            climbed.push_back(node);
            node = parents[node];
        }
        if (node >= 0 && states[node] == state::climbing)
            parents[climbed.back()] = -1;
        for (const long c : climbed)
            states[c] = state::settled;
    }
    return parents;
}

}  // namespace

model_view::model_view(const ENTITY_LIST& top_level)
    : top_level_(top_level), walked_(walk_model(top_level)) {
    for (const walked_entity& w : walked_) {
        in_file_order_.push_back(&w);
        by_entity_.emplace(w.entity, &w);
    }
    const auto by_tag = [](const walked_entity* a, const walked_entity* b) {
        return a->entity->tag() < b->entity->tag();
    };
    std::sort(in_file_order_.begin(), in_file_order_.end(), by_tag);
    // Tags count up as entities are made: a record's index is its entity's tag less that of
    // record 0, the first top-level entity, less the tags of the entities that earlier records
    // made inline.
    const long first_tag = top_level.count() > 0 ? top_level[0]->tag() : 0;
    long inline_before = 0;
    for (const walked_entity* w : in_file_order_) {
        index_.emplace(w->entity, w->entity->tag() - first_tag - inline_before);
        inline_before += made_inline(*w->entity);
    }

    std::vector<entity_role> roles;
    std::unordered_map<const ENTITY*, long> position;
    for (const walked_entity& w : walked_) {
        position.emplace(w.entity, static_cast<long>(roles.size()));
        roles.push_back(role_of(w.entity));
    }
    const std::vector<long> parents = tree_parents(walked_, roles, position);
    // Below whom each PMI object hangs: its parent, through member links.
    std::vector<std::vector<const walked_entity*>> children(walked_.size());
    std::map<long, std::vector<const walked_entity*>> carried;  // by the carrier's position
    std::vector<const walked_entity*> uncarried, views;
    for (std::size_t i = 0; i < walked_.size(); ++i) {
        const walked_entity& w = walked_[i];
        if (roles[i] == entity_role::model || roles[i] == entity_role::link) {
            model_entities_.push_back(&w);
            continue;
        }
        if (roles[i] == entity_role::view) {
            views.push_back(&w);
            continue;
        }
        long parent = parents[i];
        while (parent >= 0 && roles[parent] == entity_role::link)
            parent = parents[parent];
        if (parent < 0)
            uncarried.push_back(&w);
        else if (roles[parent] == entity_role::model)
            carried[parent].push_back(&w);
        else
            children[parent].push_back(&w);
    }
    std::sort(model_entities_.begin(), model_entities_.end(), by_tag);

    // Depth first with an explicit stack: a file may nest attributes a million deep.
    const auto flatten = [&](std::vector<const walked_entity*> roots) {
        std::vector<pmi_entry> entries;
        std::vector<pmi_entry> pending;
        std::sort(roots.begin(), roots.end(), by_tag);
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            pending.push_back({*it, nullptr, 0});
        while (!pending.empty()) {
            const pmi_entry entry = pending.back();
            pending.pop_back();
            entries.push_back(entry);
            std::vector<const walked_entity*>& below =
                children[static_cast<std::size_t>(entry.entity - walked_.data())];
            std::sort(below.begin(), below.end(), by_tag);
            for (auto it = below.rbegin(); it != below.rend(); ++it)
                pending.push_back({*it, entry.entity, entry.depth + 1});
        }
        return entries;
    };
    std::vector<std::pair<const walked_entity*, std::vector<const walked_entity*>>> groups;
    for (auto& [position, objects] : carried)
        groups.emplace_back(&walked_[static_cast<std::size_t>(position)], std::move(objects));
    std::sort(groups.begin(), groups.end(),
              [&](const auto& a, const auto& b) { return by_tag(a.first, b.first); });
    for (auto& [carrier, objects] : groups)
        carriers_.push_back({carrier, flatten(std::move(objects))});
    if (!uncarried.empty())
        carriers_.push_back({nullptr, flatten(std::move(uncarried))});
    views_ = flatten(std::move(views));
}

const walked_entity* model_view::find(const ENTITY* entity) const {
    const auto it = by_entity_.find(entity);
    return it != by_entity_.end() ? it->second : nullptr;
}

std::string model_view::label(const ENTITY* entity) const {
    return entity == nullptr ? std::string("$-1")
                             : "$" + std::to_string(index(entity)) + " " + entity->type_name();
}
