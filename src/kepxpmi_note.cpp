/*
 * Holds the texts placed around a note and converts them between two stored forms. The record form
 * writes one wide text per slot, with the note text joined to the upper slot behind a separator.
 * The legacy form packs six fields and the text into a single string, composed and parsed by the
 * two legacy functions. Both forms are split from the end. The last functions tell whether a file
 * of one particular release is being read or written.
 */
#include "kepxpmi/kepxpmi_note.hxx"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kepxpmi/kepxpmi_info.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "vexo/api.hxx"
#include "vexo/file.hxx"

namespace {

vexo_mmgr_guard note_mmgr_guard;

constexpr std::wstring_view note_separator = kepxpmi_note_separator;
// The separator is a single character, not a terminated string, so the length is given.
constexpr std::wstring_view field_separator(&kepxpmi_field_separator, 1);
constexpr const char vexo_33_nt[] = "VEXO 33.0 NT";

std::wstring_view view_of(const wchar_t* text) {
    return text != nullptr ? std::wstring_view(text) : std::wstring_view();
}

wchar_t* new_wide(std::wstring_view text) {
    // wstring_view::copy writes no terminator; the extra element is its place and must already be
    // zero.
    wchar_t* made = vexo_new_array<wchar_t>(text.size() + 1);
    text.copy(made, text.size());
    return made;
}

// A piece of a text read from a file; an empty one is the shared empty text, as the reader gives
// for an empty string.
wchar_t* restored_piece(std::wstring_view text) {
    return text.empty() ? vexo_shared_empty_wide_text() : new_wide(text);
}

// The field takes over the value, which must not be the pointer the field already holds.
void replace(wchar_t*& field, wchar_t* value) {
    vexo_delete_array(field);
    field = value;
}

// A text split at a separator from its end: piece 0 is the last segment, piece 1 the one before
// it, and so on, at most six; `found` tells whether the separator occurs. Empty segments give
// empty pieces, except that an empty remainder in front of the first separator ends the split.
struct split_from_end {
    static constexpr std::size_t max_pieces = 6;
    std::vector<std::wstring_view> pieces;
    bool found = false;

    split_from_end(std::wstring_view text, std::wstring_view separator) {
        if (separator.empty() || text.empty())
            return;
        // With "|" as separator, "A|B|C" gives C, B, A; "A|" gives an empty piece and A; "|B"
        // gives only B. Of seven segments the first is dropped.
        while (pieces.size() < max_pieces) {
            const std::size_t at = text.rfind(separator);
            if (at == std::wstring_view::npos) {
                pieces.push_back(text);
                return;
            }
            pieces.push_back(text.substr(at + separator.size()));
            found = true;
            text = text.substr(0, at);
            if (text.empty())
                return;
        }
    }
};

}  // namespace

KEPXPMI_NOTE::KEPXPMI_NOTE(const wchar_t* upper_text, const wchar_t* lower_text,
                           const wchar_t* before_text, const wchar_t* after_text,
                           const wchar_t* prefix_text, const wchar_t* suffix_text,
                           const wchar_t* below_text) {
    // The order of this list must match the slot numbers, which are also the order of the texts in
    // the record.
    const wchar_t* given[slot_count] = {upper_text,  lower_text,  before_text, after_text,
                                        prefix_text, suffix_text, below_text};
    for (int s = 0; s < slot_count; ++s)
        CopyWideString(given[s], slots_[s]);
}

KEPXPMI_NOTE::KEPXPMI_NOTE(const KEPXPMI_NOTE& other) : VEXO_OBJECT(other) {
    for (int s = 0; s < slot_count; ++s)
        CopyWideString(other.slots_[s], slots_[s]);
    CopyWideString(other.note_text_, note_text_);
}

KEPXPMI_NOTE::~KEPXPMI_NOTE() {
    for (wchar_t* text : slots_)
        vexo_delete_array(text);
    vexo_delete_array(note_text_);
}

void KEPXPMI_NOTE::Save() const {
    SaveWithNoteText(note_text_);
}

void KEPXPMI_NOTE::SaveWithNoteText(const wchar_t* note_text) const {
    write_int(slot_count);
    // The separator is written even when both texts are absent, so Restore can tell the note text
    // from the upper text.
    std::wstring first(view_of(slots_[upper]));
    first += note_separator;
    first += view_of(note_text);
    SaveWideString(first.c_str());
    for (int s = lower; s < slot_count; ++s)
        SaveWideString(slots_[s]);
}

void KEPXPMI_NOTE::Restore() {
    const int count = read_count_or_none();
    for (int i = 0; i < count; ++i) {
        wchar_t* text = nullptr;
        RestoreWideString(text);
        if (i >= slot_count) {
            // Texts beyond the known slots are still read, so that whatever follows in the file is
            // found at its place.
            vexo_delete_array(text);
        } else if (i > upper) {
            replace(slots_[i], text);
        } else {
            // This view points into text, so text is freed only after both pieces are copied out.
            // Without a separator text itself becomes the upper slot and must not be freed.
            const std::wstring_view first(text);
            const std::size_t at = first.rfind(note_separator);
            if (at == std::wstring_view::npos) {
                replace(slots_[upper], text);
                continue;
            }
            replace(note_text_, restored_piece(first.substr(at + note_separator.size())));
            replace(slots_[upper], restored_piece(first.substr(0, at)));
            vexo_delete_array(text);
        }
    }
}

wchar_t* ComposeLegacyNoteText(const KEPXPMI_NOTE* note, const wchar_t* text) {
    std::wstring composed;
    if (note != nullptr) {
        // Empty fields keep their separators, so a field is known by its place. With F and N for
        // the separators, upper U, lower L and text T alone give FFFUFFLNT. The caller owns the
        // result.
        for (const wchar_t* part :
             {note->GetPrefixNote(), note->GetSuffixNote(), note->GetBeforeNote(),
              note->GetUpperNote(), note->GetAfterNote()}) {
            composed += view_of(part);
            composed += field_separator;
        }
        composed += view_of(note->GetLowerNote());
        composed += note_separator;
    }
    composed += view_of(text);
    return new_wide(composed);
}

KEPXPMI_NOTE* ParseLegacyNoteText(const wchar_t* legacy, wchar_t*& text) {
    const std::wstring_view whole = view_of(legacy);
    const split_from_end by_note(whole, note_separator);
    std::wstring_view remaining = whole;
    text = nullptr;
    if (by_note.found) {
        text = new_wide(by_note.pieces[0]);
        // The fields end at the first note separator, while the text starts after the last one.
        // For "aNbNc" the fields are a and the text is c.
        remaining = whole.substr(0, whole.find(note_separator));
    } else {
        CopyWideString(legacy, text);
    }

    const split_from_end by_field(remaining, field_separator);
    // The pieces are views without terminators, so they are copied here. The pointers in p stay
    // valid until the constructor has made its own copies.
    std::array<std::wstring, split_from_end::max_pieces> storage;
    std::array<const wchar_t*, split_from_end::max_pieces> p{};
    for (std::size_t i = 0; i < by_field.pieces.size(); ++i) {
        storage[i] = by_field.pieces[i];
        p[i] = storage[i].c_str();
    }
    // Without a field separator the whole text stands as the second piece.
    if (!by_field.found)
        std::swap(p[0], p[1]);
    // Pieces count from the end, so the composed order of prefix, suffix, before, upper, after,
    // lower comes back as 5, 4, 3, 2, 1, 0. FFFUFFL gives L as piece 0 and U as piece 2. Without a
    // note separator the fields are taken in another order.
    if (by_note.found)
        return new KEPXPMI_NOTE(p[2], p[0], p[3], p[1], p[5], p[4]);
    return new KEPXPMI_NOTE(p[1], p[2], p[0], p[3], p[4], p[5]);
}

logical RestoringVexo33NTFile() {
    // The file information is asked for only when the version number matches; the number alone
    // does not settle the answer.
    if (get_restore_version_number() != KEPXPMI_VEXO_33_NT_VERSION)
        return FALSE;
    FileInfo info;
    api_get_file_info(info);
    return std::strstr(info.release(), vexo_33_nt) != nullptr;
}

logical SavingVexo33NTFile() {
    return get_save_version_number() == KEPXPMI_VEXO_33_NT_VERSION &&
           get_save_release_text().find(vexo_33_nt) != std::string::npos;
}
