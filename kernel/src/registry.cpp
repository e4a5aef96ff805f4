// The restore registry: every registered class sits in its parent's list of subclasses; a chain
// of identifiers read from a file is found through a hash table over the full chains, rebuilt
// whenever a class registers or goes.

#include <string>
#include <unordered_map>

#include "kernel_internal.hxx"

restore_def* ENTITY_subclasses = nullptr;
int ENTITY_TYPE = 1;  // the root is numbered before any registration

namespace {

// Constant-initialised, so registrations from any library's static objects may come first.
int last_type_number = 1;
unsigned long registry_generation = 0;

struct chain_table {
    unsigned long generation = ~0ul;
    // Key: the identifiers from the kernel's end, joined with '/', e.g. "attrib/kepxpmi/datum".
    std::unordered_map<std::string, const restore_def*> by_chain;
};

chain_table& table() {
    static chain_table instance;
    return instance;
}

void add_subtree(chain_table& t, const restore_def* first, const std::string& prefix) {
    for (const restore_def* def = first; def != nullptr; def = def->next_sibling()) {
        std::string key = prefix.empty() ? def->id() : prefix + "/" + def->id();
        t.by_chain.emplace(key, def);
        add_subtree(t, def->first_subclass(), key);
    }
}

const chain_table& current_table() {
    chain_table& t = table();
    if (t.generation != registry_generation) {
        t.by_chain.clear();
        add_subtree(t, ENTITY_subclasses, std::string());
        t.generation = registry_generation;
    }
    return t;
}

}  // namespace

restore_def::restore_def(restore_def*& parent_list, const char* id, int* type_number,
                         make_function make, restore_def*& own_list)
    : parent_list_(&parent_list),
      id_(id),
      type_number_(type_number),
      make_(make),
      own_list_(&own_list) {
    // Appended, so a list keeps registration order.
    restore_def** slot = parent_list_;
    while (*slot != nullptr)
        slot = &(*slot)->next_;
    *slot = this;
    *type_number_ = ++last_type_number;
    ++registry_generation;
}

restore_def::~restore_def() {
    for (restore_def** slot = parent_list_; *slot != nullptr; slot = &(*slot)->next_) {
        if (*slot == this) {
            *slot = next_;
            break;
        }
    }
    ++registry_generation;
}

namespace vexo_internal {

const restore_def* find_restore_def(const std::vector<std::string>& chain, std::size_t& matched) {
    const chain_table& t = current_table();
    // chain[0] is the most derived identifier; the key starts at the kernel's end.
    std::string key;
    const restore_def* found = nullptr;
    matched = 0;
    for (std::size_t depth = 0; depth < chain.size(); ++depth) {
        const std::string& id = chain[chain.size() - 1 - depth];
        key = depth == 0 ? id : key + "/" + id;
        auto it = t.by_chain.find(key);
        if (it == t.by_chain.end())
            break;
        found = it->second;
        matched = depth + 1;
    }
    return found;
}

}  // namespace vexo_internal
