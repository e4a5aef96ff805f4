#pragma once

// Hostile files written by hand in the text form, and read in either form.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "sample_models.hxx"
#include "test_support.hxx"

// The date in the header of hand-made files and of the saves of HandMadeFileTest.
extern const char* const hand_made_date;

// A text file of these records (each without its "-<index> " and " #"), the first `top` of them
// top-level, with the header that the saves of HandMadeFileTest write, or another product id.
std::string hand_made_file(long top, std::initializer_list<std::string> records,
                           const std::string& product_id = "hand made");

// A file that restores with warnings.
struct read_on_case {
    const char* name;
    std::string file;
    std::vector<std::string> warnings;  // a fragment of each warning, in order
    // Sees the restored top-level entities, of which there is one.
    std::function<void(const ENTITY_LIST&)> check;
};

// A hand-made file whose count is the token given.
using file_with_count = std::function<std::string(const std::string& count)>;

// Older writers stored a count as it was set, and zero or less meant none: the file with the
// count -1, and with -3, must read as it does with 0, in the form text_mode names (see
// bin::from_text). Each restores, with the same warnings, and the two models save to the same
// bytes; `check` sees the top-level entities restored from each negative count. Each model is
// then deleted by its top-level entities.
void expect_negative_counts_read_as_none(const file_with_count& file_with,
                                         const std::function<void(const ENTITY_LIST&)>& check,
                                         logical text_mode);

// A test run in each file form: the parameter is the text_mode, TRUE for the text form.
class HandMadeFileTest : public LeakCheckedTest, public ::testing::WithParamInterface<logical> {
  protected:
    // A hand-made text file in the form under test (see bin::from_text).
    std::string in_form(const std::string& text) const;

    // Restores the hand-made file in the form under test. A restored model is inspected, must
    // save to bytes that restore without a warning and save to the same bytes again, and then
    // its top-level entities are deleted without rolling anything back: whatever the restore
    // made and kept that they do not own stays allocated, and the check of the tracked
    // allocator that follows fails.
    outcome restore(const std::string& text,
                    const std::function<void(const ENTITY_LIST&)>& inspect = nullptr);

    // Restores the case's file (as restore does) and checks its model and warnings.
    void expect_reads_on(const read_on_case& c);

  private:
    ScopedFileInfo header_{"hand made", hand_made_date};
};

// "Text" or "Binary", for INSTANTIATE_TEST_SUITE_P.
std::string form_name(const ::testing::TestParamInfo<logical>& info);
