#pragma once

#include "vexo/errors.hxx"
#include "vexo/lists.hxx"

// Builds the sample part of `vexo-pmi demo` and appends to `top_level` the entities that a save
// of it starts from: the body, the collection, the corner point, the display properties, the
// datum reference frame and the two points of a datum target's area. On error nothing of it is
// left.
outcome build_sample_part(ENTITY_LIST& top_level);
