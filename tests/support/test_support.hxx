#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "vexo/vexo.hxx"

// The header of the saves a test makes, unless it sets another: the info given, its date fixed
// when it has none, so that two saves a second apart give the same bytes.
void set_test_file_info(FileInfo info = FileInfo());

// Base of every test: the tracked allocator must hold as many blocks and bytes after the test
// as before it; its saves write a fixed date (set_test_file_info). The recorded roll-back history
// is dropped first, since it legitimately holds copies and lost entities until then.
class LeakCheckedTest : public ::testing::Test {
  protected:
    LeakCheckedTest();
    void SetUp() override;
    void TearDown() override;

  private:
    long blocks_ = 0;
    long bytes_ = 0;
};

// The bytes a list of entities saves to in the text form (text_mode TRUE) or the binary form,
// at the current save version.
std::string save_to_bytes(const ENTITY_LIST& list, logical text_mode);
// Restores bytes of the form text_mode names into `out`; the outcome of the restore.
outcome restore_from_bytes(const std::string& bytes, logical text_mode, ENTITY_LIST& out);
// The text a list of entities saves to, at the current save version.
std::string save_to_text(const ENTITY_LIST& list);
// The text a list saves to at the given save version; the set version stays as it was.
std::string save_to_text_at(const ENTITY_LIST& list, int version);
// The text these top-level entities save to.
std::string text_of(std::initializer_list<ENTITY*> tops);
// Restores text into `out`; the outcome of the restore.
outcome restore_from_text(const std::string& text, ENTITY_LIST& out);
// The entity's named attribute of that name, or null.
ATTRIB_GEN_NAME* named(const ENTITY* entity, const char* name);

// What a body, face or collection holds, in order.
std::vector<ENTITY*> faces_of(const BODY* body);
std::vector<ENTITY*> edges_of(const FACE* face);
std::vector<ENTITY*> members_of(const KEPCOLLECTION* collection);

// The handle of `entity` reached through `component`, and the model's property owner of a
// component entity (made when `create` is TRUE and there is none); a failed call fails the test.
component_entity_handle* component_entity_of(ENTITY* entity, component_handle* component);
ATTRIB_COMPONENT_ENTITY_PROP_OWNER* property_owner_of(component_entity_handle* handle,
                                                      logical create = TRUE);

// Loses every entity of the list (and what they own).
void delete_all(ENTITY_LIST& list);

// Making an attribute or an edge onto the face, or a face onto the body, each lost, is refused
// with an entity-lost error; `after_each` checks what each refusal left.
void expect_nothing_made_onto(
    FACE* lost_face, BODY* lost_body, const std::function<void()>& after_each = [] {});

// The locale of the process for the scope; active() tells whether the system has it.
class ScopedLocale {
  public:
    explicit ScopedLocale(const char* name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool active() const { return active_; }

  private:
    std::string previous_;
    bool active_;
};

// Sets the save version for the scope and puts the previous one back after it.
class ScopedSaveVersion {
  public:
    explicit ScopedSaveVersion(int version);
    ~ScopedSaveVersion();

  private:
    int previous_;
};
