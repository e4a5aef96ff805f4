#pragma once

#include "vexo/export.hxx"

// The type-number variables of the classes the kernel registers, in registration order, ending
// in null.
VEXO_API const int* const* vexo_kernel_classes();

namespace {
// Every file that includes this header refers to the table, and the table to the file of each
// class. A linker keeps an archive member only when something refers to it, so without this a
// program linked with the static kernel that only restores files would leave classes behind,
// and its restores would read their records as plain entities.
[[maybe_unused]] const int* const* const vexo_kernel_classes_linked = vexo_kernel_classes();
}  // namespace
