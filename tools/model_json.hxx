#pragma once

#include <cstdio>

#include "model_io.hxx"
#include "model_view.hxx"

// The dump of a file as one JSON document: what the text dump shows, in the schema that
// docs/vexo-pmi.md gives. Written entity by entity: a large file's dump is never all in memory.
void write_dump_json(FILE* out, const restored_model& file, const model_view& view);
