#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "entity_printers.hxx"
#include "vexo/lists.hxx"

// A model just restored from a file, as the commands show it: every entity reached, in file
// order under its record index, and the PMI grouped by the model entity that carries it.
//
// An attribute hangs below its owner; any other PMI object below an entity that refers to it:
// an attribute if one does (a datum below the datum attribute that ties it to a face, rather
// than below a datum reference), else another PMI object, else a captured view, else a model
// entity; the first such in walk order. So a dimension sits below the first entity it measures
// (through the member link, which is the kernel's and listed with the model), display properties
// below the annotation they place. A PMI object whose referrers lead back to no model entity
// (display properties saved for their own sake, say) is carried by none. Captured views are listed
// on their own: they show annotations rather than belong to one.
class model_view {
  public:
    // A PMI object of a group, which lists its objects depth first, each below the one that
    // reached it (its parent, null for the group's own) and in file order among its siblings.
    struct pmi_entry {
        const walked_entity* entity = nullptr;
        const walked_entity* parent = nullptr;
        int depth = 0;
    };
    struct carrier_group {
        const walked_entity* carrier = nullptr;  // null: carried by no model entity
        std::vector<pmi_entry> objects;
    };

    explicit model_view(const ENTITY_LIST& top_level);
    model_view(const model_view&) = delete;
    model_view& operator=(const model_view&) = delete;

    // Every entity reached, in file order.
    const std::vector<const walked_entity*>& entities() const { return in_file_order_; }
    const walked_entity* find(const ENTITY* entity) const;
    // A restore makes one entity per record, in record order: the index of the record that made
    // the entity.
    long index(const ENTITY* entity) const { return index_.at(entity); }
    // "$<index> <class>", "$-1" for the null reference.
    std::string label(const ENTITY* entity) const;
    bool is_top_level(const ENTITY* entity) const { return top_level_.lookup(entity) >= 0; }
    const ENTITY_LIST& top_level() const { return top_level_; }
    int top_level_count() const { return top_level_.count(); }

    // Carriers in file order, then the group of what no model entity carries, if any.
    const std::vector<carrier_group>& carriers() const { return carriers_; }
    const std::vector<pmi_entry>& views() const { return views_; }
    // What is neither PMI nor a view (bodies, faces, edges, points, collections, named
    // attributes, member links), in file order.
    const std::vector<const walked_entity*>& model_entities() const { return model_entities_; }

  private:
    const ENTITY_LIST& top_level_;
    std::vector<walked_entity> walked_;  // in walk order, as `parent` counts
    std::vector<const walked_entity*> in_file_order_;
    std::unordered_map<const ENTITY*, long> index_;
    std::unordered_map<const ENTITY*, const walked_entity*> by_entity_;
    std::vector<carrier_group> carriers_;
    std::vector<pmi_entry> views_;
    std::vector<const walked_entity*> model_entities_;
};
