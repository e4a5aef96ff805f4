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
    // Tolerance rows carry two bare zone-modifier types up to this version, a count after it.
    KEPXPMI_TWO_ZONE_TYPES_LAST_VERSION = 3100,
    // A tolerance's texts are one string in the legacy layout up to this version; after it the
    // structured note is a record of its own.
    KEPXPMI_LEGACY_NOTE_LAST_VERSION = 3200,
    // The dimension info carries the structured note's record, except in files of version 3300
    // whose release text names "VEXO 33.0 NT"; before it a reader rebuilds the note from the
    // dimension's note text.
    KEPXPMI_DIMENSION_NOTE_VERSION = 3300,
    // Files of this version whose header names the release "VEXO 33.0 NT" hold an older layout
    // of the note records.
    KEPXPMI_VEXO_33_NT_VERSION = 3300,
    // The dimension info carries the hole-callout and fake-dimension texts.
    KEPXPMI_DIMENSION_TEXTS_VERSION = 3301,
    // Zone modifiers carry their magnitudes and datum references a presence flag per slot;
    // before it a modified datum carries one bare zone-modifier type. Tolerance rows carry their
    // frames and presence flags, and no longer the projected magnitude and profile shift.
    KEPXPMI_ZONE_MAGNITUDE_VERSION = 3400,
};
