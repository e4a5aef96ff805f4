#pragma once

#include <vector>

#include "vexo/export.hxx"
#include "vexo/values.hxx"

// Arguments of a named method; each argument class reports its own type name, which must match
// the one the method was registered with.
class VEXO_API METHOD_ARGS {
  public:
    virtual ~METHOD_ARGS();
    virtual const char* id() const = 0;
};

// A method's name and the type name of the arguments it takes.
class VEXO_API METHOD_ID {
  public:
    METHOD_ID(const char* name, const char* arg_type);
    const char* name() const { return name_; }
    const char* arg_type() const { return arg_type_; }
    bool operator==(const METHOD_ID& other) const;

  private:
    const char* name_;
    const char* arg_type_;
};

using METHOD_FN = int (*)(void* object, const METHOD_ARGS& args);

// The named methods of one class. Lives as a static object of the class's source file.
class VEXO_API METHOD_TABLE {
  public:
    // FALSE when the identifier is already taken (the table keeps the first function).
    logical add(const METHOD_ID& id, METHOD_FN fn);
    METHOD_FN find(const METHOD_ID& id) const;
    int count() const { return static_cast<int>(entries_.size()); }

  private:
    struct entry {
        METHOD_ID id;
        METHOD_FN fn;
    };
    std::vector<entry> entries_;
};

// Whether the arguments are of the type the method was registered with: call_method answers 0
// without searching its table when they are not.
VEXO_API logical method_args_match(const METHOD_ID& id, const METHOD_ARGS& args);
