#pragma once

// What the tests of the tolerance classes share: hand-written save files of any version and
// release, file tokens of wide texts, readable wide texts and notes, a frame of datums, and zone
// modifiers and rows as tests write them. The two file forms come from file_form_test_support.

#include <cwchar>
#include <ostream>
#include <string>
#include <vector>

#include "file_form_test_support.hxx"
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

// For its lifetime saves write the release text given; the tests' header is put back after.
class ScopedRelease {
  public:
    explicit ScopedRelease(const char* release) {
        FileInfo info;
        info.set_release(release);
        set_test_file_info(info);
    }
    ~ScopedRelease() { set_test_file_info(); }
    ScopedRelease(const ScopedRelease&) = delete;
    ScopedRelease& operator=(const ScopedRelease&) = delete;
};

// Datums A, B and C, each standing on a face of one body through one target, the references
// A, B(M) and C, and the frame A | B(M) | C of them.
struct frame_model {
    BODY* body = nullptr;
    FACE* faces[3] = {};
    KEPXPMI_DATUM* datums[3] = {};
    KEPXPMI_DATUMTGT* targets[3] = {};
    KEPXPMI_DREF* drefs[3] = {};
    KEPXPMI_DRF* drf = nullptr;

    // What the test loses at its end: the frame and its chain down to the body.
    std::vector<ENTITY*> all() const {
        std::vector<ENTITY*> out = {drf};
        for (int i = 0; i < 3; ++i)
            out.insert(out.end(), {drefs[i], targets[i], datums[i]});
        out.push_back(body);
        return out;
    }
};

inline frame_model make_frame() {
    frame_model m;
    m.body = new BODY();
    const char* labels[] = {"A", "B", "C"};
    ENTITY_LIST references;
    for (int i = 0; i < 3; ++i) {
        m.faces[i] = new FACE(m.body);
        m.datums[i] = new KEPXPMI_DATUM(labels[i]);
        m.targets[i] = new KEPXPMI_DATUMTGT(m.faces[i], m.datums[i]);
        m.datums[i]->set_datumtgt_count(1);
        m.datums[i]->set_datumtgt_at(0, m.targets[i]);
        m.drefs[i] = new KEPXPMI_DREF();
        m.drefs[i]->set_number_of_datums(1);
        m.drefs[i]->set_datum_at(0, m.datums[i], static_cast<datum_modifier_type>(i == 1 ? 1 : 0));
        references.add(m.drefs[i]);
    }
    m.drf = new KEPXPMI_DRF(references);
    return m;
}

inline void lose_all(const std::vector<ENTITY*>& entities) {
    for (ENTITY* e : entities) {
        if (e != nullptr && !e->is_deleted())
            api_del_entity(e);
    }
}

// A zone modifier as a test writes it: type, magnitude flag and magnitude.
struct zone_values {
    int type;
    int present;
    double magnitude;
};

inline bool operator==(const zone_values& a, const zone_values& b) {
    return a.type == b.type && a.present == b.present && a.magnitude == b.magnitude;
}

inline void PrintTo(const zone_values& m, std::ostream* os) {
    *os << "{" << m.type << ", " << m.present << ", " << m.magnitude << "}";
}

// A new array of new zone modifiers; null for none.
inline KEPXPMI_ZONE_MODIFIER** modifiers(const std::vector<zone_values>& values) {
    if (values.empty())
        return nullptr;
    KEPXPMI_ZONE_MODIFIER** made = vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        made[i] = new KEPXPMI_ZONE_MODIFIER(static_cast<zone_modifier_type>(values[i].type),
                                            values[i].present, values[i].magnitude);
    return made;
}

// A row of diameter modifier 1, magnitude 0.1, refinement 0.05, rates 2 and 3.
inline KEPXPMI_GEOM_TOL_ROW* row_with(const std::vector<zone_values>& values,
                                      KEPXPMI_DRF* drf = nullptr) {
    return new KEPXPMI_GEOM_TOL_ROW(KEPXPMI_MOD_DIA_DIAMETER, 0.1, 0.05, 2, 3,
                                    static_cast<int>(values.size()), modifiers(values), drf);
}

inline std::vector<zone_values> modifiers_of(const KEPXPMI_GEOM_TOL_ROW& row) {
    std::vector<zone_values> out;
    for (int i = 0; i < row.GetZoneModifierCount(); ++i) {
        const KEPXPMI_ZONE_MODIFIER* m = row.GetZoneModifierAt(i);
        double magnitude = 0.0;
        const bool present = m->GetZoneModifierMagnitude(magnitude);
        out.push_back({m->GetZoneModifierType(), present ? 1 : 0, magnitude});
    }
    return out;
}

// The seven slots of a note in slot order (upper, lower, before, after, prefix, suffix, below).
inline std::vector<std::wstring> slots_of(const KEPXPMI_NOTE* note) {
    if (note == nullptr)
        return {L"<no note>"};
    return {shown(note->GetUpperNote()), shown(note->GetLowerNote()),  shown(note->GetBeforeNote()),
            shown(note->GetAfterNote()), shown(note->GetPrefixNote()), shown(note->GetSuffixNote()),
            shown(note->GetBelowNote())};
}
