#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vexo/vexo.hxx"

// Values that the text form must carry exactly: signed zero, extremes, denormals, infinities,
// a NaN, and reals without a short decimal form.
const std::vector<double>& awkward_reals();
// Strings that look like the file's own tokens, or hold its separators.
const std::vector<std::string>& awkward_strings();
// Accents, CJK, U+25C6, a character outside the BMP, separators, the empty string.
const std::vector<std::wstring>& awkward_wide_strings();

// A model holding every class the kernel saves. The body carries a named attribute of every
// kind, a plain named attribute and a root attribute; the faces carry the awkward strings, the
// edges the awkward wide strings and reals.
struct sample_model {
    BODY* body = nullptr;
    FACE* faces[2] = {};
    EDGE* edges[3] = {};      // two on faces[0], one on faces[1]
    APOINT* point = nullptr;  // owned (use counted) by faces[0] and edges[0]
    // Members faces[1] and edges[2], then faces[1] and the point; their settings differ.
    KEPCOLLECTION* collections[2] = {};
};

// Builds the model and appends its top-level entities (body, point, both collections) to
// `top`.
sample_model build_sample_model(ENTITY_LIST& top);

// Whether two models are the same: the lists hold entities of the same classes in the same
// order with the same data, and the references of one correspond one to one with the
// references of the other, so an entity that two references share in one is shared in the
// other.
::testing::AssertionResult same_model(const ENTITY_LIST& expected, const ENTITY_LIST& actual);

// For its lifetime saves write a fixed header (product id, date), so that saved texts compare
// byte for byte; the tests' header (set_test_file_info) is put back after.
class ScopedFileInfo {
  public:
    ScopedFileInfo(const char* product_id, const char* date);
    ~ScopedFileInfo();
    ScopedFileInfo(const ScopedFileInfo&) = delete;
    ScopedFileInfo& operator=(const ScopedFileInfo&) = delete;
};

// Record `index` of a saved file, from its "-<index> " up to and including its " #"; empty when
// there is no such record. Strings holding " #\n" would end it early.
std::string saved_record(const std::string& text, long index);

// The save of the list (in the form text_mode names) restores without a warning and saves to
// the same bytes again. The saves must write a fixed header (ScopedFileInfo).
void expect_resaves(const ENTITY_LIST& list, logical text_mode);

// A model of the caller's own, and the list it restores into, which already holds its body.
class caller_model {
  public:
    // Restores files of the form text_mode names.
    explicit caller_model(logical text_mode = TRUE);
    ~caller_model();
    caller_model(const caller_model&) = delete;
    caller_model& operator=(const caller_model&) = delete;

    // Restores the bytes. Whatever they hold, the caller's list and model stay as they were, and
    // nothing the restore made is left afterwards: a failed restore leaves nothing by itself; a
    // successful one must save stably (expect_resaves; the test fixes the header), and is
    // deleted and rolled back here, after `inspect` has seen it.
    outcome restore(const std::string& bytes,
                    const std::function<void(const ENTITY_LIST&)>& inspect = nullptr);

  private:
    logical text_mode_;
    BODY* body_;
    std::string text_;
};
