#include "vexo/methods.hxx"

#include <cstring>

namespace {

// Identifiers are compared by text, since each library has its own copy of a string literal.
// A null text matches only another null.
bool same_text(const char* a, const char* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

}  // namespace

METHOD_ARGS::~METHOD_ARGS() = default;

METHOD_ID::METHOD_ID(const char* name, const char* arg_type) : name_(name), arg_type_(arg_type) {}

bool METHOD_ID::operator==(const METHOD_ID& other) const {
    return same_text(name_, other.name_) && same_text(arg_type_, other.arg_type_);
}

// A null function is refused: find() answers null for "no method".
logical METHOD_TABLE::add(const METHOD_ID& id, METHOD_FN fn) {
    if (fn == nullptr || find(id) != nullptr)
        return FALSE;
    entries_.push_back(entry{id, fn});
    return TRUE;
}

METHOD_FN METHOD_TABLE::find(const METHOD_ID& id) const {
    for (const entry& e : entries_) {
        if (e.id == id)
            return e.fn;
    }
    return nullptr;
}

logical method_args_match(const METHOD_ID& id, const METHOD_ARGS& args) {
    return same_text(id.arg_type(), args.id()) ? TRUE : FALSE;
}
