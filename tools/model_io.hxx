#pragma once

#include <string>
#include <vector>

#include "progress.hxx"
#include "vexo/file.hxx"
#include "vexo/lists.hxx"

// The entities of one model, lost when the command ends whichever way it does.
struct owned_model {
    ENTITY_LIST top_level;
    owned_model() = default;
    owned_model(const owned_model&) = delete;
    owned_model& operator=(const owned_model&) = delete;
    ~owned_model();
};

// A model restored from a file, with what the file said of itself.
struct restored_model {
    std::string name;  // as messages name the file: its path, "standard input" for "-"
    logical text_mode = TRUE;
    FileInfo header;
    std::vector<std::string> warnings;
    owned_model model;
};

// Reads the whole of PATH ('-': standard input, unless `dash_is_stdin` is false) and restores it
// in the form its first bytes tell. A pipe or a FIFO cannot be rewound, so the file is read in
// one pass and restored from memory. Answers what went wrong, or "".
std::string restore_file(const std::string& path, progress& progress, restored_model& out,
                         bool dash_is_stdin = true);

// Restores a file held in memory, in the form given, as step `step` of the progress.
std::string restore_bytes(const std::string& bytes, logical text_mode, const std::string& step,
                          progress& progress, restored_model& out);

// Saves the entities at the set save version into `bytes`, as step `step` of the progress.
std::string save_bytes(const ENTITY_LIST& top_level, logical text_mode, const std::string& step,
                       progress& progress, std::string& bytes);

// Writes `bytes` to PATH, replacing what it held; a file that cannot be written whole is removed.
// Answers what went wrong, or "".
std::string write_file(const std::string& path, const std::string& bytes);
