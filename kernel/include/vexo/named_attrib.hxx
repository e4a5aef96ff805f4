#pragma once

#include <cwchar>

#include "vexo/attrib.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_GEN_NAME, VEXO_API)
VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_GEN_INTEGER, VEXO_API)
VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_GEN_REAL, VEXO_API)
VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_GEN_STRING, VEXO_API)
VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_GEN_WSTRING, VEXO_API)
VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_GEN_POSITION, VEXO_API)

// A named value on an entity. Saved and copied with the owner; a split gives the new piece a
// copy; a merge hands it to the survivor when the survivor has none of that name. Asked to
// copy_owner (the kernel's copies take it along with copy_data instead, as it is copyable), it
// puts a copy on the entity it is given.
class VEXO_API ATTRIB_GEN_NAME : public ATTRIB {
    VEXO_DECLARE_ENTITY(ATTRIB_GEN_NAME, ATTRIB)

    ATTRIB_GEN_NAME() = default;
    ATTRIB_GEN_NAME(ENTITY* owner, const char* name);

    const char* name() const { return name_; }
    void split_owner(ENTITY* new_piece) override;
    void merge_owner(ENTITY* other, logical delete_owner) override;
    void copy_owner(ENTITY* owner_copy) override;
    void debug_ent(FILE* fp) const override;

    // A new attribute of the same kind, name and value on `owner`.
    virtual ATTRIB_GEN_NAME* duplicate_on(ENTITY* owner) const;

  protected:
    ~ATTRIB_GEN_NAME() override;
    // Member-wise: only make_copy uses them (the strings are deep-copied by fixup_copy).
    ATTRIB_GEN_NAME(const ATTRIB_GEN_NAME&) = default;
    ATTRIB_GEN_NAME& operator=(const ATTRIB_GEN_NAME&) = default;

  private:
    char* name_ = nullptr;
};

class VEXO_API ATTRIB_GEN_INTEGER : public ATTRIB_GEN_NAME {
    VEXO_DECLARE_ENTITY(ATTRIB_GEN_INTEGER, ATTRIB_GEN_NAME)

    ATTRIB_GEN_INTEGER() = default;
    ATTRIB_GEN_INTEGER(ENTITY* owner, const char* name, int value);
    int value() const { return value_; }
    void set_value(int value);
    ATTRIB_GEN_NAME* duplicate_on(ENTITY* owner) const override;

  protected:
    // Member-wise: only make_copy uses them (the strings are deep-copied by fixup_copy).
    ATTRIB_GEN_INTEGER(const ATTRIB_GEN_INTEGER&) = default;
    ATTRIB_GEN_INTEGER& operator=(const ATTRIB_GEN_INTEGER&) = default;

  private:
    int value_ = 0;
};

class VEXO_API ATTRIB_GEN_REAL : public ATTRIB_GEN_NAME {
    VEXO_DECLARE_ENTITY(ATTRIB_GEN_REAL, ATTRIB_GEN_NAME)

    ATTRIB_GEN_REAL() = default;
    ATTRIB_GEN_REAL(ENTITY* owner, const char* name, double value);
    double value() const { return value_; }
    void set_value(double value);
    ATTRIB_GEN_NAME* duplicate_on(ENTITY* owner) const override;

  protected:
    // Member-wise: only make_copy uses them (the strings are deep-copied by fixup_copy).
    ATTRIB_GEN_REAL(const ATTRIB_GEN_REAL&) = default;
    ATTRIB_GEN_REAL& operator=(const ATTRIB_GEN_REAL&) = default;

  private:
    double value_ = 0.0;
};

class VEXO_API ATTRIB_GEN_STRING : public ATTRIB_GEN_NAME {
    VEXO_DECLARE_ENTITY(ATTRIB_GEN_STRING, ATTRIB_GEN_NAME)

    ATTRIB_GEN_STRING() = default;
    ATTRIB_GEN_STRING(ENTITY* owner, const char* name, const char* value);
    const char* value() const { return value_; }
    void set_value(const char* value);
    ATTRIB_GEN_NAME* duplicate_on(ENTITY* owner) const override;

  protected:
    ~ATTRIB_GEN_STRING() override;
    // Member-wise: only make_copy uses them (the strings are deep-copied by fixup_copy).
    ATTRIB_GEN_STRING(const ATTRIB_GEN_STRING&) = default;
    ATTRIB_GEN_STRING& operator=(const ATTRIB_GEN_STRING&) = default;

  private:
    char* value_ = nullptr;
};

class VEXO_API ATTRIB_GEN_WSTRING : public ATTRIB_GEN_NAME {
    VEXO_DECLARE_ENTITY(ATTRIB_GEN_WSTRING, ATTRIB_GEN_NAME)

    ATTRIB_GEN_WSTRING() = default;
    ATTRIB_GEN_WSTRING(ENTITY* owner, const char* name, const wchar_t* value);
    const wchar_t* value() const { return value_; }
    void set_value(const wchar_t* value);
    ATTRIB_GEN_NAME* duplicate_on(ENTITY* owner) const override;

  protected:
    ~ATTRIB_GEN_WSTRING() override;
    // Member-wise: only make_copy uses them (the strings are deep-copied by fixup_copy).
    ATTRIB_GEN_WSTRING(const ATTRIB_GEN_WSTRING&) = default;
    ATTRIB_GEN_WSTRING& operator=(const ATTRIB_GEN_WSTRING&) = default;

  private:
    wchar_t* value_ = nullptr;
};

class VEXO_API ATTRIB_GEN_POSITION : public ATTRIB_GEN_NAME {
    VEXO_DECLARE_ENTITY(ATTRIB_GEN_POSITION, ATTRIB_GEN_NAME)

    ATTRIB_GEN_POSITION() = default;
    ATTRIB_GEN_POSITION(ENTITY* owner, const char* name, const KEPposition& value);
    const KEPposition& value() const { return value_; }
    void set_value(const KEPposition& value);
    void trans_owner_list(const KEPtransf& t, ENTITY_LIST& done) override;
    ATTRIB_GEN_NAME* duplicate_on(ENTITY* owner) const override;

  protected:
    // Member-wise: only make_copy uses them (the strings are deep-copied by fixup_copy).
    ATTRIB_GEN_POSITION(const ATTRIB_GEN_POSITION&) = default;
    ATTRIB_GEN_POSITION& operator=(const ATTRIB_GEN_POSITION&) = default;

  private:
    KEPposition value_;
};

// A named attribute of that name and value on the entity; one already there under the name is
// replaced.
VEXO_API outcome api_add_generic_named_attribute(ENTITY* entity, const char* name, int value);
VEXO_API outcome api_add_generic_named_attribute(ENTITY* entity, const char* name, double value);
VEXO_API outcome api_add_generic_named_attribute(ENTITY* entity, const char* name,
                                                 const char* value);
VEXO_API outcome api_add_generic_named_attribute(ENTITY* entity, const char* name,
                                                 const wchar_t* value);
VEXO_API outcome api_add_generic_named_attribute(ENTITY* entity, const char* name,
                                                 const KEPposition& value);
// The first named attribute of that name, or null (and a good outcome) when there is none.
VEXO_API outcome api_find_named_attribute(const ENTITY* entity, const char* name,
                                          ATTRIB_GEN_NAME*& found);
