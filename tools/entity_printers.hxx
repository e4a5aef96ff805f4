#pragma once

#include <string>
#include <vector>

#include "vexo/entity.hxx"

// What one class of entity holds, as named fields whose items are texts or references. The
// printers describe; the dump and the demo's summary decide how references are written.

struct field_item {
    bool is_ref = false;
    std::string text;             // when not is_ref
    const ENTITY* ref = nullptr;  // when is_ref; null is the null reference
};

struct entity_field {
    std::string name;
    std::vector<field_item> items;
};

class entity_fields {
  public:
    void text(const char* name, std::string value);
    void ref(const char* name, const ENTITY* entity);
    void refs(const char* name, const std::vector<const ENTITY*>& entities);
    std::vector<entity_field>& all() { return fields_; }

  private:
    std::vector<entity_field> fields_;
};

// Describes the fields that class `is` adds to its parent; the attribute chain and an
// attribute's owner are common to all classes and not a printer's business.
struct entity_printer {
    int (*is)(const ENTITY* entity);
    void (*print)(const ENTITY& entity, entity_fields& out);
    // How many entities without a record of their own a restore of the class makes while it
    // reads the entity's record (the modified datums and zone modifiers of a datum reference),
    // when it makes any.
    int (*made_inline)(const ENTITY& entity) = nullptr;
};

// Every printer whose test accepts an entity describes it, in table order: a parent's printer
// comes before its subclasses'. A class without a printer shows only the common part.
const std::vector<entity_printer>& entity_printers();

struct walked_entity {
    const ENTITY* entity = nullptr;
    std::vector<entity_field> fields;
    int ordinal = 0;  // among the walked entities of its type_name, from 1
};

// The entities that a restore made while it read the entity's record, besides the entity.
int made_inline(const ENTITY& entity);

// The entities reachable from the list, in the order first reached: the list's own, then
// breadth first through the printers' references, attribute chains and attribute owners. What
// only a class without a printer refers to is not reached.
std::vector<walked_entity> walk_model(const ENTITY_LIST& top_level);

// The class identifiers from the most derived to the kernel's end, joined with '-' as a
// record writes them ("string_attrib-name_attrib-attrib").
std::string identifier_chain(const ENTITY& entity);

// Text between double quotes; quotes, backslashes and control bytes are escaped, other bytes
// (UTF-8 among them) kept.
std::string quoted(const std::string& text);
