#pragma once

// What the tests of the datum classes share: round trips at a save version in both file forms,
// the warnings of a restore.

#include <algorithm>
#include <string>

#include "file_form_test_support.hxx"
#include "presentation_test_support.hxx"
#include "record_text.hxx"

constexpr const char* datum_test_date = "Mon Jan 01 00:00:00 2024";

// Saves write a fixed header, so that saved bytes compare.
class DatumFamilyTest : public LeakCheckedTest {
  private:
    ScopedFileInfo header_{"datums", datum_test_date};
};

// Round trips run in both file forms (the parameter), under the datum tests' fixed header.
class DatumFormTest : public FileFormTest {
  protected:
    // Saves the list at the version in this test's form and restores the bytes into `restored`;
    // a save of what was restored, at the same version, must give the same bytes.
    void round_trip(const ENTITY_LIST& list, int version, ENTITY_LIST& restored) const {
        const std::string bytes = save_at(list, version);
        const outcome result = restore(bytes, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_EQ(save_at(restored, version), bytes) << "save, restore, save changed";
    }

  private:
    ScopedFileInfo header_{"datums", datum_test_date};
};

// Whether one of the outcome's warnings holds the text.
inline bool warned(const outcome& result, const std::string& text) {
    return std::any_of(result.warnings().begin(), result.warnings().end(),
                       [&text](const std::string& w) { return w.find(text) != std::string::npos; });
}

inline const char* const wrong_class_warning = "reads as absent";
