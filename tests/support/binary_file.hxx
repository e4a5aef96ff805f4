#pragma once

// Pieces of binary files, written from docs/file-format-binary.md, for files the kernel would
// never write.

#include <cstdint>
#include <string>

namespace bin {

inline const std::string magic("VEXOBIN\0", 8);
inline const std::string footer("VEXOEND\0", 8);

std::string u32(std::uint32_t value);
std::string varint(std::uint64_t value);
std::uint64_t zigzag(long value);
// An identifier written out, the same in both layouts.
std::string ident(const std::string& id, int level);

// Layout 1, as the library's earlier writers wrote it.
namespace layout1 {
std::string integer(long value);
std::string real(double value);
std::string str(const std::string& text);
std::string logical(int byte);
std::string ref(long index);
std::string header(std::uint32_t version, std::uint32_t entities, std::uint32_t top,
                   const std::string& product, const std::string& release, const std::string& date);
std::string record(long index, const std::string& values);
}  // namespace layout1

// Layout 2, which the library writes: every value in its shortest form.
namespace layout2 {
std::string integer(long value);
std::string real(double value);
std::string str(const std::string& text);
std::string logical(bool value);
std::string ref(long index);
// The number of a chain written out earlier in the file.
std::string chain(std::uint64_t number);
std::string header(std::uint32_t version, std::uint32_t entities, std::uint32_t top,
                   const std::string& product, const std::string& release, const std::string& date);
std::string record(const std::string& values);
}  // namespace layout2

// The layout-2 file of a hand-made text file, value for value, so that one hostile file serves
// both readers. A token is a real when it holds '.', 'e', "inf" or "nan" and an integer
// otherwise, so the reals of such a file are written with a point ("1.0"); "T" and "F" are its
// logicals, the words most classes give them.
std::string from_text(const std::string& text);

}  // namespace bin
