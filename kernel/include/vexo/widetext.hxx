#pragma once

#include <cwchar>

#include "vexo/export.hxx"

// Wide text to the file's form (UTF-8) and back. Results are new arrays from the tracked
// allocator (release with vexo_delete_array); a null input gives a null result. Characters a
// wide string cannot stand for (surrogates, values past U+10FFFF) and invalid UTF-8 from a file
// become U+FFFD; decoding never reads past the terminator.
VEXO_API void make_utf8_then_encode(const wchar_t* wide, char*& encoded);
VEXO_API void decode_to_utf8_then_make_wide(const char* encoded, wchar_t*& wide);
