#pragma once

// What the persistence tests of the annotation and view classes share: both file forms as a test
// parameter, saves at a given version in either form, and edits of saved bytes.

#include <gtest/gtest.h>

#include <string>

#include "hand_made_files.hxx"
#include "sample_models.hxx"
#include "test_support.hxx"

// The file form a test runs in: TRUE the text form, FALSE the binary form.
class FileFormTest : public LeakCheckedTest, public ::testing::WithParamInterface<logical> {
  protected:
    logical text_mode() const { return GetParam(); }
    // The bytes the list saves to at the given version, in this test's form.
    std::string save_at(const ENTITY_LIST& list, int version) const {
        ScopedSaveVersion at(version);
        return save_to_bytes(list, text_mode());
    }
    std::string save(const ENTITY_LIST& list) const { return save_to_bytes(list, text_mode()); }
    outcome restore(const std::string& bytes, ENTITY_LIST& out) const {
        return restore_from_bytes(bytes, text_mode(), out);
    }
};

#define INSTANTIATE_FILE_FORMS(SUITE) \
    INSTANTIATE_TEST_SUITE_P(Forms, SUITE, ::testing::Values(TRUE, FALSE), form_name)

// The bytes with the one occurrence of `from` replaced by `to`.
inline std::string replaced_once(const std::string& bytes, const std::string& from,
                                 const std::string& to) {
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << "the bytes do not hold the pattern";
    EXPECT_EQ(bytes.find(from, at + 1), std::string::npos) << "the pattern is not unique";
    if (at == std::string::npos)
        return bytes;
    return bytes.substr(0, at) + to + bytes.substr(at + from.size());
}

// Every prefix of the bytes fails to restore, and every byte set to a few other values restores
// or fails; either way the caller's model is untouched and nothing is left behind.
inline void expect_damage_restores_or_fails_cleanly(const std::string& bytes, logical text_mode) {
    ScopedFileInfo header("sweep", "today");
    caller_model caller(text_mode);
    ASSERT_TRUE(caller.restore(bytes).ok());
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE("the first " + std::to_string(size) + " bytes");
        EXPECT_FALSE(caller.restore(bytes.substr(0, size)).ok());
    }
    const char replacements[] = {'\x00', '\x01', '\x7f', '\xff', '0', '-', '$', '@', '#', ' '};
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (char replacement : replacements) {
            if (bytes[at] == replacement)
                continue;
            std::string damaged = bytes;
            damaged[at] = replacement;
            SCOPED_TRACE("byte " + std::to_string(at) + " set to " +
                         std::to_string(static_cast<unsigned char>(replacement)));
            caller.restore(damaged);
        }
    }
}
