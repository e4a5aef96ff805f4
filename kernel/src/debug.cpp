#include "vexo/debug.hxx"

#include <charconv>
#include <cstdarg>
#include <memory>
#include <unordered_map>

#include "vexo/entity.hxx"

// Debug bookkeeping uses the standard allocator on purpose: it outlives tests and api calls,
// and must not show up in the tracked allocator's counts.

struct DEBUG_LIST::impl {
    std::unordered_map<const ENTITY*, int> numbers;
};

DEBUG_LIST::DEBUG_LIST(const char* name) : name_(name), impl_(new impl) {}

DEBUG_LIST::~DEBUG_LIST() {
    delete impl_;
}

int DEBUG_LIST::lookup(const ENTITY* entity, logical add) {
    if (entity == nullptr)
        return -1;
    auto found = impl_->numbers.find(entity);
    if (found != impl_->numbers.end())
        return found->second;
    if (!add)
        return -1;
    const int number = count();
    impl_->numbers.emplace(entity, number);
    return number;
}

int DEBUG_LIST::count() const {
    return static_cast<int>(impl_->numbers.size());
}

namespace {

// Made on first use, so that static objects of other files may use it while they initialise.
std::unordered_map<const void*, std::unique_ptr<DEBUG_LIST>>& debug_lists() {
    static std::unordered_map<const void*, std::unique_ptr<DEBUG_LIST>> lists;
    return lists;
}

const char* text_or_null(const char* text) {
    return text != nullptr ? text : "null";
}

}  // namespace

DEBUG_LIST* debug_map::find(const void* key) {
    auto found = debug_lists().find(key);
    return found != debug_lists().end() ? found->second.get() : nullptr;
}

// Putting a null list drops the one under the key.
void debug_map::put(const void* key, DEBUG_LIST* list) {
    std::unique_ptr<DEBUG_LIST> owned(list);
    if (owned) {
        debug_lists()[key] = std::move(owned);
    } else {
        debug_lists().erase(key);
    }
}

void debug_map::clear() {
    debug_lists().clear();
}

void vexo_fprintf(FILE* fp, const char* format, ...) {
    if (fp == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(fp, format, args);
    va_end(args);
}

void debug_string(const char* title, const char* value, FILE* fp) {
    vexo_fprintf(fp, "%s: %s\n", text_or_null(title), text_or_null(value));
}

void debug_int(const char* title, long value, FILE* fp) {
    vexo_fprintf(fp, "%s: %ld\n", text_or_null(title), value);
}

// The shortest text that reads back as the same double.
void debug_real(const char* title, double value, FILE* fp) {
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text - 1, value);
    *end.ptr = '\0';
    vexo_fprintf(fp, "%s: %s\n", text_or_null(title), text);
}

void debug_pointer(const char* title, const ENTITY* entity, FILE* fp) {
    if (entity == nullptr) {
        vexo_fprintf(fp, "%s: null\n", text_or_null(title));
    } else {
        vexo_fprintf(fp, "%s: %s %ld\n", text_or_null(title), text_or_null(entity->type_name()),
                     entity->tag());
    }
}
