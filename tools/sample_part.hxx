#pragma once

#include "vexo/errors.hxx"
#include "vexo/lists.hxx"

// Builds the sample part of `vexo-pmi demo` and appends to `top_level` the entities that a save
// of it starts from: the body, the collection, the corner point, the display properties, the
// datum reference frame and the two points of a datum target's area. On error nothing of it is
// left.
outcome build_sample_part(ENTITY_LIST& top_level);

// Builds the assembly of `vexo-pmi demo --assembly`, flattens it, and appends to `top_level`
// the flattened body and the copy of the assembly's captured view; the assembly itself and its
// PMI are gone again. The assembly places a plate of three faces twice, at x = 0 and at x = 50;
// through property owners it gives datum A to the top faces of both placements and datum B to
// the side of the first, a position tolerance with the frame A | B to the first bore, a text
// note and a roughness symbol to the second placement, and a view showing A, the tolerance and
// the note. On error nothing of it is left.
outcome build_flattened_assembly(ENTITY_LIST& top_level);
