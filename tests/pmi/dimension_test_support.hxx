#pragma once

// What the tests of the dimension classes share: the dimension's record in hand-written files,
// restoring one dimension, and readable notes.

#include <string>
#include <vector>

#include "hand_made_files.hxx"
#include "presentation_test_support.hxx"
#include "record_text.hxx"
#include "tolerance_test_support.hxx"

inline const char* const dimension_chain = "dimension:2 collection:1";
// The record data of a dimension without attributes or members, up to its own fields: no
// attribute, the collection's behaviours (a member's copy stays out, a replacement is taken,
// the members are saved) and no member.
inline const std::string dimension_head = "$-1 0 0 0 0";

// A file of the version and release holding one dimension, without members, whose own fields
// (from the legacy member count on) are those given, and then the further records.
inline std::string dimension_file(int version, const std::string& fields,
                                  const std::vector<std::string>& more = {},
                                  const std::string& release = "") {
    std::vector<std::string> records = {std::string(dimension_chain) + " " + dimension_head + " " +
                                        fields};
    records.insert(records.end(), more.begin(), more.end());
    return text_file_at(version, release, records);
}

// The dimension a restore gave as its first top-level entity, or null.
inline KEPXPMI_DIMENSION* first_dimension(const ENTITY_LIST& restored) {
    if (restored.count() == 0 || !is_KEPXPMI_DIMENSION(restored[0]))
        return nullptr;
    return static_cast<KEPXPMI_DIMENSION*>(restored[0]);
}

// The seven parts of a note in the order prefix, suffix, before, upper, after, lower, below
// (the order in which a dimension's note text holds them), each shown as `shown` does.
inline std::vector<std::wstring> parts_of(const KEPXPMI_NOTE* note) {
    return {shown(note->GetPrefixNote()), shown(note->GetSuffixNote()),
            shown(note->GetBeforeNote()), shown(note->GetUpperNote()),
            shown(note->GetAfterNote()),  shown(note->GetLowerNote()),
            shown(note->GetBelowNote())};
}

// The texts joined by the field separator.
inline std::wstring joined(const std::vector<std::wstring>& pieces) {
    std::wstring text;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        text += (i == 0 ? L"" : std::wstring(1, kepxpmi_field_separator)) + pieces[i];
    return text;
}
