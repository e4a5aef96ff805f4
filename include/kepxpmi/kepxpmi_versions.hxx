#pragma once

// The save versions at which the PMI records change, as `get_save_version_number()` and
// `get_restore_version_number()` give them (major * 100 + minor).
enum kepxpmi_version : int {
    // The registered classes are written at all.
    KEPXPMI_FIRST_SAVED_VERSION = 1600,
    // Info records with wide texts replace the multibyte texts of the entity records.
    KEPXPMI_INFO_RECORD_VERSION = 1800,
    // Zone modifiers carry their magnitudes and datum references a presence flag per slot;
    // before it a modified datum carries one bare zone-modifier type.
    KEPXPMI_ZONE_MAGNITUDE_VERSION = 3400,
};
