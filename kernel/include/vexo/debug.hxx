#pragma once

#include <cstdio>
#include <vector>

#include "vexo/export.hxx"
#include "vexo/values.hxx"

class ENTITY;

// Numbers the entities of one kind in the order debug output first meets them.
class VEXO_API DEBUG_LIST {
  public:
    explicit DEBUG_LIST(const char* name);
    ~DEBUG_LIST();
    DEBUG_LIST(const DEBUG_LIST&) = delete;
    DEBUG_LIST& operator=(const DEBUG_LIST&) = delete;
    const char* name() const { return name_; }
    // Index of the entity; with add nonzero an entity not yet listed is appended, else -1.
    int lookup(const ENTITY* entity, logical add);
    int count() const;

  private:
    const char* name_;
    struct impl;
    impl* impl_;
};

// The debug lists of the process, one under each key (a class's type-number variable, say).
class VEXO_API debug_map {
  public:
    static DEBUG_LIST* find(const void* key);
    // Takes ownership of the list; a list already under the key is replaced and released.
    static void put(const void* key, DEBUG_LIST* list);
    static void clear();
};

// printf to a debug stream; nothing happens for a null stream.
VEXO_API void vexo_fprintf(FILE* fp, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One line "title: value".
VEXO_API void debug_string(const char* title, const char* value, FILE* fp);
VEXO_API void debug_int(const char* title, long value, FILE* fp);
VEXO_API void debug_real(const char* title, double value, FILE* fp);
// A reference as "<type_name> <tag>" or "null".
VEXO_API void debug_pointer(const char* title, const ENTITY* entity, FILE* fp);
