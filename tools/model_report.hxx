#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "model_io.hxx"
#include "model_view.hxx"
#include "vexo/file.hxx"
#include "vexo/lists.hxx"

// The model reached from `top_level` as the demo shows it: class counts, then each entity
// that no other owns, with its fields and, indented below it, its attributes. References are
// written "<class>#<n>", numbered in walk order, so two models of the same shape read alike.
void print_summary(FILE* out, const char* title, const ENTITY_LIST& top_level);

// The entities reached from `top_level` that a save at the set version does not write, labelled
// as print_summary labels them.
struct left_out_entities {
    std::vector<std::string> never_saved;  // the current version does not write them either
    std::vector<std::string> by_version;   // the current version writes them
};
left_out_entities find_left_out(const ENTITY_LIST& top_level);

// A file just restored: its name and form, its header, then every entity reached with its index,
// class, identifier chain, tag, attribute owner, fields and attributes: the PMI grouped by the
// model entity that carries it, the captured views, the rest of the model in file order; then the
// restore's warnings.
void print_dump(FILE* out, const restored_model& file, const model_view& view);

// Loses every entity reached from `top_level`; the memory goes with api_prune_history.
void delete_model(const ENTITY_LIST& top_level);
