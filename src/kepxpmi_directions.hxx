#pragma once

#include <cmath>

#include "vexo/values.hxx"

namespace kepxpmi_detail {

// A direction turns with what it looks at and keeps its own length: the transform's rotation
// (and a mirror's turn about), without its scale.
inline KEPvector turned(KEPvector direction, const KEPtransf& t) {
    direction *= t;
    const double scale = std::fabs(t.scaling());
    return scale > 0 ? (1 / scale) * direction : direction;
}

}  // namespace kepxpmi_detail
