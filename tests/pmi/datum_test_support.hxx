#pragma once

// What the tests of the datum classes share: the file form as a test parameter, round trips at
// a save version, the warnings of a restore.

#include <algorithm>
#include <string>

#include "presentation_test_support.hxx"
#include "record_text.hxx"

constexpr const char* datum_test_date = "Mon Jan 01 00:00:00 2024";

// Saves write a fixed header, so that saved bytes compare.
class DatumFamilyTest : public LeakCheckedTest {
  private:
    ScopedFileInfo header_{"datums", datum_test_date};
};

// Round trips run in both file forms: the parameter is the text_mode of the save and the restore.
class DatumFormTest : public DatumFamilyTest, public ::testing::WithParamInterface<logical> {
  protected:
    logical text_mode() const { return GetParam(); }

    // Saves the list at the version in this test's form and restores the bytes into `restored`;
    // a save of what was restored, at the same version, must give the same bytes.
    void round_trip(const ENTITY_LIST& list, int version, ENTITY_LIST& restored) const {
        ScopedSaveVersion at(version);
        const std::string bytes = save_to_bytes(list, text_mode());
        const outcome result = restore_from_bytes(bytes, text_mode(), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_EQ(save_to_bytes(restored, text_mode()), bytes) << "save, restore, save changed";
    }
};

inline std::string form_name(const ::testing::TestParamInfo<logical>& info) {
    return info.param ? "Text" : "Binary";
}

// Whether one of the outcome's warnings holds the text.
inline bool warned(const outcome& result, const std::string& text) {
    return std::any_of(result.warnings().begin(), result.warnings().end(),
                       [&text](const std::string& w) { return w.find(text) != std::string::npos; });
}

inline const char* const wrong_class_warning = "reads as absent";
