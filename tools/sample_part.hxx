#pragma once

#include "vexo/errors.hxx"
#include "vexo/lists.hxx"

// Builds the sample part of `vexo-pmi demo` and appends to `top_level` the entities that a save
// of it starts from: the body, the collection, the point and the display properties. On error
// nothing of it is left.
outcome build_sample_part(ENTITY_LIST& top_level);
