#pragma once

// What the libFuzzer targets and the test suite's regression corpus share: the properties every
// input must keep, each check answering what went wrong (empty when nothing did), so that a
// fuzzer can abort on it and a test can report it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "kepxpmi/kepxpmi.hxx"

namespace vexo_fuzz {

// The first byte of an input chooses the form (odd: text, even: binary) and the rest is the
// file, so one corpus reaches both readers.
logical form_of(const std::uint8_t* data);

// A restore gives a good or an error outcome; after a good one, deleting the top-level entities
// and all they reach (without rolling anything back) and dropping the history gives the tracked
// allocator back its blocks, so the restore left no entity that nothing holds. `restored`, when
// given, tells whether the restore succeeded.
std::string check_restore(const std::uint8_t* data, std::size_t size, bool* restored = nullptr);

// A file that restores saves (in its form) to a file that restores and saves to the same bytes
// again. What was read is then copied and every top-level entity of it and of the copy is
// transformed; rolling that state back saves the bytes read again, rolling it forward saves the
// bytes of the changed model again. Everything is released as check_restore releases it.
std::string check_changes(const std::uint8_t* data, std::size_t size);

// Prints the problem and aborts when there is one: a fuzzer's way of reporting it.
void abort_on(const std::string& problem);

}  // namespace vexo_fuzz
