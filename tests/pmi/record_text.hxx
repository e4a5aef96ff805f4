#pragma once

#include <string>

// Reading and editing single records of a saved text file. A record is "-<index> <chain>
// <data> #"; these helpers work on the data of the first record whose identifier chain is
// `chain`, which must not itself hold " #\n".

// The data of the record, or "<no record>" when the file has none of that chain.
inline std::string record_data(const std::string& file, const std::string& chain) {
    const std::string start = " " + chain + " ";
    std::size_t at = file.find(start);
    if (at == std::string::npos)
        return "<no record>";
    at += start.size();
    return file.substr(at, file.find(" #\n", at) - at);
}

// The file with the data of that record replaced (unchanged when it has no such record).
inline std::string with_record_data(const std::string& file, const std::string& chain,
                                    const std::string& data) {
    const std::string start = " " + chain + " ";
    std::size_t at = file.find(start);
    if (at == std::string::npos)
        return file;
    at += start.size();
    return file.substr(0, at) + data + file.substr(file.find(" #\n", at));
}
