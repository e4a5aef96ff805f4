#pragma once

// Symbol visibility of the two shared libraries: everything is hidden unless marked.
#if defined(_WIN32)
#define VEXO_HELPER_EXPORT __declspec(dllexport)
#define VEXO_HELPER_IMPORT __declspec(dllimport)
#else
#define VEXO_HELPER_EXPORT __attribute__((visibility("default")))
#define VEXO_HELPER_IMPORT __attribute__((visibility("default")))
#endif

#if defined(VEXO_KERNEL_BUILDING)
#define VEXO_API VEXO_HELPER_EXPORT
#else
#define VEXO_API VEXO_HELPER_IMPORT
#endif
