#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vexo/entity.hxx"
#include "vexo/values.hxx"

// What one class of entity holds, as named fields whose items are values or references. The
// printers describe each value once, as text and as JSON; the dumps and the demo's summary
// decide how references are written.

struct field_item {
    bool is_ref = false;
    std::string text;              // when not is_ref: as the text dump writes it
    nlohmann::ordered_json value;  // when not is_ref: as the JSON dump writes it
    const ENTITY* ref = nullptr;   // when is_ref; null is the null reference
};

// The items of the kinds of value the printers show.
field_item text_item(std::string text);     // a name or a value shown as it is: a JSON string
field_item string_item(const char* text);   // quoted; null "null"
field_item wide_item(const wchar_t* text);  // the same, from wide text
field_item integer_item(long value);
field_item real_item(double value);  // the shortest text that reads back as the same double
field_item flag_item(int flag);      // "yes" 1, "no" 0, another number as it is (JSON true/false)
field_item position_item(const KEPposition& p);  // "(x, y, z)", JSON [x, y, z]
field_item vector_item(const KEPvector& v);
field_item ref_item(const ENTITY* entity);

struct entity_field {
    std::string name;
    bool is_list = false;  // a list, even of one item or none: a JSON array
    std::vector<field_item> items;
};

class entity_fields {
  public:
    void add(const char* name, field_item item);
    void list(const char* name, std::vector<field_item> items);
    // A value shown as text, and as JSON in a form of its own (an object of its parts).
    void value(const char* name, std::string text, nlohmann::ordered_json value);
    void text(const char* name, std::string text) { add(name, text_item(std::move(text))); }
    void string(const char* name, const char* text) { add(name, string_item(text)); }
    void wide(const char* name, const wchar_t* text) { add(name, wide_item(text)); }
    void integer(const char* name, long value) { add(name, integer_item(value)); }
    void real(const char* name, double value) { add(name, real_item(value)); }
    void flag(const char* name, int flag) { add(name, flag_item(flag)); }
    void position(const char* name, const KEPposition& p) { add(name, position_item(p)); }
    void vector(const char* name, const KEPvector& v) { add(name, vector_item(v)); }
    // What the entity does not hold: "absent", JSON null.
    void absent(const char* name);
    void ref(const char* name, const ENTITY* entity) { add(name, ref_item(entity)); }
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
    int ordinal = 0;                        // among the walked entities of its type_name, from 1
    const ENTITY* owner = nullptr;          // an attribute's, as it was when walked
    std::vector<const ENTITY*> attributes;  // its chain as it was, less the kernel's links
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

// A value with the number of decimals a precision gives ("25.40"), a limit with its sign too
// ("+0.05", but "0"); the shortest text when the precision says nothing (negative, say), and
// "none" for the value of a dimension made from members only.
std::string decimal_text(double value, double precision, bool signed_value = false);

// Backslashes and control bytes escaped, and double quotes too when `quotes`; other bytes (UTF-8
// among them) kept.
std::string escaped(const std::string& text, bool quotes = false);

// Text between double quotes; quotes, backslashes and control bytes are escaped, other bytes
// (UTF-8 among them) kept.
std::string quoted(const std::string& text);

// A field's items as one line: texts as they are, references as `label` writes them, joined
// with ", "; "none" for an empty list.
template <class Label>
std::string items_text(const entity_field& field, Label label) {
    if (field.items.empty())
        return "none";
    std::string text;
    for (const field_item& item : field.items) {
        if (!text.empty())
            text += ", ";
        text += item.is_ref ? label(item.ref) : item.text;
    }
    return text;
}
