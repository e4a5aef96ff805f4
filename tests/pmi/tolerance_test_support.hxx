#pragma once

// What the tests of the tolerance classes share: hand-written save files of any version and
// release, file tokens of wide texts, readable wide texts, and the two file forms as a test
// parameter.

#include <cwchar>
#include <string>
#include <vector>

#include "kepxpmi/kepxpmi.hxx"
#include "test_support.hxx"

// A text save file of the version and release given, holding the records given (each the
// record's data after its "-<index> ", without the closing " #"); the first `top` records are
// top-level.
inline std::string text_file_at(int version, const std::string& release,
                                const std::vector<std::string>& records, int top = 1) {
    std::string text = "VEXO TEXT " + std::to_string(version) + " " +
                       std::to_string(records.size()) + " " + std::to_string(top) + "\n @0  @" +
                       std::to_string(release.size()) + " " + release + " @0 \n";
    for (std::size_t i = 0; i < records.size(); ++i)
        text += "-" + std::to_string(i) + " " + records[i] + " #\n";
    return text + "End-of-VEXO-data\n";
}

// The string token of a wide text in the text form: "@<bytes> <UTF-8>".
inline std::string wide_token(const std::wstring& text) {
    char* encoded = nullptr;
    make_utf8_then_encode(text.c_str(), encoded);
    const std::string utf8 = encoded != nullptr ? encoded : "";
    vexo_delete_array(encoded);
    return "@" + std::to_string(utf8.size()) + " " + utf8;
}

// A wide text for comparisons, an absent one told apart from an empty one.
inline std::wstring shown(const wchar_t* text) {
    return text != nullptr ? L"\"" + std::wstring(text) + L"\"" : L"<absent>";
}

// For its lifetime saves write the release text given; the default header is put back after.
class ScopedRelease {
  public:
    explicit ScopedRelease(const char* release) {
        FileInfo info;
        info.set_release(release);
        api_set_file_info(info);
    }
    ~ScopedRelease() { api_set_file_info(FileInfo()); }
    ScopedRelease(const ScopedRelease&) = delete;
    ScopedRelease& operator=(const ScopedRelease&) = delete;
};

// Round trips run in both file forms: the parameter is the text_mode of the save and restore.
class FileFormTest : public LeakCheckedTest, public ::testing::WithParamInterface<logical> {
  protected:
    logical text_mode() const { return GetParam(); }
    std::string save(const ENTITY_LIST& list) const { return save_to_bytes(list, text_mode()); }
    outcome restore(const std::string& bytes, ENTITY_LIST& out) const {
        return restore_from_bytes(bytes, text_mode(), out);
    }
};

inline std::string file_form_name(const ::testing::TestParamInfo<logical>& info) {
    return info.param ? "text" : "binary";
}

#define INSTANTIATE_FILE_FORMS(SUITE) \
    INSTANTIATE_TEST_SUITE_P(Forms, SUITE, ::testing::Values(TRUE, FALSE), file_form_name)
