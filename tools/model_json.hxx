#pragma once

#include <nlohmann/json.hpp>

#include "model_io.hxx"
#include "model_view.hxx"

// The dump of a file as one JSON document: what the text dump shows, in the schema that
// docs/vexo-pmi.md gives.
nlohmann::ordered_json dump_json(const restored_model& file, const model_view& view);
