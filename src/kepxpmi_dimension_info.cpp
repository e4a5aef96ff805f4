#include "kepxpmi/kepxpmi_dimension_info.hxx"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kepxpmi/kepxpmi_note.hxx"
#include "kepxpmi/kepxpmi_utils.hxx"
#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_info_owner.hxx"
#include "vexo/file.hxx"

namespace {

vexo_mmgr_guard dimension_info_mmgr_guard;

// Whether a record of this version holds the structured note; for one that does not, the reader
// rebuilds the note from the dimension's note text. Writer and reader use the same test, so a
// file written at 3201 to 3299, or at 3300 under the release text of VEXO 33.0 NT, is read as it
// was written.
bool holds_note_record(int version, logical vexo_33_nt) {
    return version > KEPXPMI_DIMENSION_NOTE_VERSION ||
           (version == KEPXPMI_DIMENSION_NOTE_VERSION && !vexo_33_nt);
}

// The dimension's note text split at every field separator, in order: two adjacent separators
// give an empty piece, a separator at the very end no further piece, an empty text no piece.
std::vector<std::wstring> note_pieces(const wchar_t* dimension_note) {
    std::vector<std::wstring> pieces;
    std::wstring_view rest = dimension_note != nullptr ? dimension_note : L"";
    while (!rest.empty()) {
        const std::size_t at = rest.find(kepxpmi_field_separator);
        pieces.emplace_back(rest.substr(0, at));
        rest = at == std::wstring_view::npos ? std::wstring_view() : rest.substr(at + 1);
    }
    return pieces;
}

// The field becomes a copy of the text; null leaves it absent.
void set_text(wchar_t*& field, const wchar_t* text) {
    vexo_delete_array(field);
    field = kepxpmi_detail::copy_of(text);
}

}  // namespace

KEPXPMI_DIMENSION_INFO::KEPXPMI_DIMENSION_INFO(KEPXPMI_DISPLAY_PROPERTIES* display_properties,
                                               const KEPXPMI_NOTE* note,
                                               const wchar_t* hole_callout,
                                               const wchar_t* fake_dimension)
    : KEPXPMI_INFO(display_properties),
      note_(note != nullptr ? new KEPXPMI_NOTE(*note) : new KEPXPMI_NOTE()) {
    CopyWideString(hole_callout, hole_callout_);
    CopyWideString(fake_dimension, fake_dimension_);
}

KEPXPMI_DIMENSION_INFO::KEPXPMI_DIMENSION_INFO(const KEPXPMI_DIMENSION_INFO& other)
    : KEPXPMI_INFO(other) {
    CopyOwnFields(other);
}

KEPXPMI_DIMENSION_INFO::KEPXPMI_DIMENSION_INFO(const KEPXPMI_DIMENSION_INFO& other,
                                               same_display_properties_t same)
    : KEPXPMI_INFO(other, same) {
    CopyOwnFields(other);
}

void KEPXPMI_DIMENSION_INFO::CopyOwnFields(const KEPXPMI_DIMENSION_INFO& other) {
    has_extremities_ = other.has_extremities_;
    first_extremity_ = other.first_extremity_;
    second_extremity_ = other.second_extremity_;
    note_ = new KEPXPMI_NOTE(*other.note_);
    hole_callout_ = kepxpmi_detail::copy_of(other.hole_callout_);
    fake_dimension_ = kepxpmi_detail::copy_of(other.fake_dimension_);
}

KEPXPMI_DIMENSION_INFO::~KEPXPMI_DIMENSION_INFO() {
    delete note_;
    vexo_delete_array(hole_callout_);
    vexo_delete_array(fake_dimension_);
}

void KEPXPMI_DIMENSION_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(*this);
}

void KEPXPMI_DIMENSION_INFO::apply_transform(const KEPtransf& t) {
    if (!has_extremities_)
        return;
    first_extremity_ *= t;
    second_extremity_ *= t;
}

void KEPXPMI_DIMENSION_INFO::FixPointers(ENTITY* array[], SCAN_TYPE reason) {
    FixCommonPointers(array, reason);
}

int KEPXPMI_DIMENSION_INFO::GetDimLineExtremities(KEPposition& first, KEPposition& second) const {
    if (!has_extremities_)
        return 0;
    first = first_extremity_;
    second = second_extremity_;
    return 1;
}

void KEPXPMI_DIMENSION_INFO::SetDimLineExtremities(const KEPposition& first,
                                                   const KEPposition& second) {
    has_extremities_ = true;
    first_extremity_ = first;
    second_extremity_ = second;
}

void KEPXPMI_DIMENSION_INFO::SetHoleCalloutAlphaNumericValue(const wchar_t* text) {
    set_text(hole_callout_, text);
}

void KEPXPMI_DIMENSION_INFO::SetFakeDimAlphaNumericValue(const wchar_t* text) {
    set_text(fake_dimension_, text);
}

// Record: the base's part; from 1900 the extremities behind a flag; the structured note's
// record where holds_note_record says; from 3301 the hole-callout and fake-dimension texts.
void KEPXPMI_DIMENSION_INFO::Save(ENTITY_LIST& list) const {
    const int version = get_save_version_number();
    SaveCommon(list);
    if (version >= KEPXPMI_DIMENSION_LINE_VERSION) {
        write_int(has_extremities_ ? 1 : 0);
        if (has_extremities_) {
            write_position(first_extremity_);
            write_position(second_extremity_);
        }
    }
    if (holds_note_record(version, SavingVexo33NTFile()))
        note_->Save();
    if (version >= KEPXPMI_DIMENSION_TEXTS_VERSION) {
        SaveWideString(hole_callout_);
        SaveWideString(fake_dimension_);
    }
}

void KEPXPMI_DIMENSION_INFO::Restore(const wchar_t* dimension_note) {
    const int version = get_restore_version_number();
    RestoreCommon();
    if (version >= KEPXPMI_DIMENSION_LINE_VERSION && read_int() == 1) {
        // One statement each: the file's order, not an order of evaluating arguments.
        const KEPposition first = read_position();
        const KEPposition second = read_position();
        SetDimLineExtremities(first, second);
    }
    if (holds_note_record(version, RestoringVexo33NTFile())) {
        note_->Restore();
    } else {
        RebuildFromDimensionNote(dimension_note);
        // Other writers of 3201 to 3300 follow with the note's own record, which says what the
        // note text says: it is read past, so that their files restore as ours do.
        if (version > KEPXPMI_LEGACY_NOTE_LAST_VERSION && record_has_more()) {
            KEPXPMI_NOTE written_too;
            written_too.Restore();
        }
    }
    if (version >= KEPXPMI_DIMENSION_TEXTS_VERSION) {
        kepxpmi_detail::restore_wide_text(hole_callout_);
        kepxpmi_detail::restore_wide_text(fake_dimension_);
    }
}

// The pieces of the dimension's note text, by position: prefix, suffix, before, upper, after,
// lower, fake-dimension text, hole-callout text, below. With fewer than five pieces the note is
// empty and neither text is set; pieces beyond the ninth are ignored.
void KEPXPMI_DIMENSION_INFO::RebuildFromDimensionNote(const wchar_t* dimension_note) {
    const std::vector<std::wstring> pieces = note_pieces(dimension_note);
    const std::size_t count = pieces.size() >= 5 ? pieces.size() : 0;
    auto piece = [&](std::size_t i) { return i < count ? pieces[i].c_str() : nullptr; };
    KEPXPMI_NOTE* rebuilt =
        new KEPXPMI_NOTE(piece(3), piece(5), piece(2), piece(4), piece(0), piece(1), piece(8));
    delete note_;
    note_ = rebuilt;
    if (piece(7) != nullptr)
        SetHoleCalloutAlphaNumericValue(piece(7));
    if (piece(6) != nullptr)
        SetFakeDimAlphaNumericValue(piece(6));
}

void SaveDimensionInfo(KEPXPMI_DIMENSION_INFO* const info, ENTITY_LIST& list) {
    kepxpmi_detail::save_info_record(info, list);
}

KEPXPMI_DIMENSION_INFO* RestoreDimensionInfo(const wchar_t* dimension_note) {
    if (read_int() != 1)
        return nullptr;
    // Held by the guard until it is read whole, so that a damaged file leaks nothing.
    std::unique_ptr<KEPXPMI_DIMENSION_INFO> info(new KEPXPMI_DIMENSION_INFO());
    info->Restore(dimension_note);
    return info.release();
}
