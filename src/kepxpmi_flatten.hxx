#pragma once

// What the copies that flattening makes share. Internal to the library.

class ENTITY;

namespace kepxpmi_detail {

// Each attribute of the source, in chain order, gives the copy what it gives a copied owner
// (copy_owner). The kernel's links (collection memberships, reference links) are the source's
// alone and give nothing.
void copy_own_attributes(const ENTITY* source, ENTITY* copy);

}  // namespace kepxpmi_detail
