#pragma once

// The save versions at which the PMI records change, as `get_save_version_number()` and
// `get_restore_version_number()` give them (major * 100 + minor).
enum kepxpmi_version : int {
    // The registered classes are written at all.
    KEPXPMI_FIRST_SAVED_VERSION = 1600,
    // Info records with wide texts replace the multibyte texts of the entity records.
    KEPXPMI_INFO_RECORD_VERSION = 1800,
    // The dimension info carries the dimension-line extremities.
    KEPXPMI_DIMENSION_LINE_VERSION = 1900,
    // Captures are written at all.
    KEPXPMI_CAPTURE_SAVED_VERSION = 2000,
    // Major version 28: the dimension carries its value precision.
    KEPXPMI_VALUE_PRECISION_VERSION = 2800,
    // The dimension info carries the structured note's record, except in files of version 3300
    // whose release text names "VEXO 33.0 NT"; before it a reader rebuilds the note from the
    // dimension's note text.
    KEPXPMI_DIMENSION_NOTE_VERSION = 3300,
    // The dimension info carries the hole-callout and fake-dimension texts.
    KEPXPMI_DIMENSION_TEXTS_VERSION = 3301,
    // Zone modifiers carry their magnitudes and datum references a presence flag per slot;
    // before it a modified datum carries one bare zone-modifier type.
    KEPXPMI_ZONE_MAGNITUDE_VERSION = 3400,
};
