#pragma once

#include "kepxpmi/export.hxx"

// The type-number variables of the classes the library registers, in registration order, ending
// in null.
KEPXPMI_API const int* const* kepxpmi_classes();

namespace {
// Every file that includes this header (kepxpmi/kepxpmi.hxx does) refers to the table, and the
// table to the file of each class. A program that only restores files calls nothing else in the
// library: without this reference a linker that drops unused libraries (--as-needed) or leaves
// unused archive members (static linking) would drop the classes' registrations, and restores
// would read their records as plain entities.
[[maybe_unused]] const int* const* const kepxpmi_classes_linked = kepxpmi_classes();
}  // namespace
