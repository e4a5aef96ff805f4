#pragma once

// What the tests of text notes and flag notes share: display properties to show a note with,
// and the model entities that carry the notes.

#include "presentation_test_support.hxx"

// Display properties at (x, 0, 0), naming the leader when one is given.
inline KEPXPMI_DISPLAY_PROPERTIES* shown_at(double x, KEPXPMI_LEADER_GEN* leader = nullptr) {
    VOID_LIST leaders;
    if (leader != nullptr)
        leaders.add(leader);
    return display_properties(KEPposition(x, 0, 0), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                              leaders);
}

// A face of a new body.
inline FACE* new_face() {
    return new FACE(new BODY());
}

// The body of the face that carries the note.
inline BODY* body_of(const ATTRIB* note) {
    return static_cast<FACE*>(note->entity())->body();
}
