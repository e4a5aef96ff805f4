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
std::string integer(long value);
std::string real(double value);
std::string str(const std::string& text);
std::string logical(int byte);
std::string ref(long index);
std::string ident(const std::string& id, int level);
std::string header(std::uint32_t version, std::uint32_t entities, std::uint32_t top,
                   const std::string& product, const std::string& release, const std::string& date);
std::string record(long index, const std::string& values);

// The binary form of a hand-made text file, value for value, so that one hostile file serves
// both readers. A token is a real when it holds '.', 'e', "inf" or "nan" and an integer
// otherwise, so the reals of such a file are written with a point ("1.0"); it holds no
// logicals.
std::string from_text(const std::string& text);

}  // namespace bin
