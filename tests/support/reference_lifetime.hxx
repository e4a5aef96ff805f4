#pragma once

#include <functional>
#include <vector>

#include "vexo/vexo.hxx"

// The sequences every reference to an entity one does not own must come through (the kernel's
// reference rule, vexo/reference.hxx): the target lost, the referrer lost, both in either
// order; after each loss nothing, a roll-back and roll-forward, or a prune; in both file forms.
// After every step a live referrer names no lost target, and the live model saves, restores
// and saves again to the same bytes. Run it inside a LeakCheckedTest: at the end the live
// entities are lost and the history pruned, so the tracked allocator must be back at its
// baseline.
struct reference_model {
    ENTITY* referrer = nullptr;
    ENTITY* target = nullptr;
    // What an application holds and saves; lost at the end when still live.
    std::vector<ENTITY*> tops;
};

struct reference_case {
    const char* name;
    std::function<reference_model()> build;
    // Whether the referrer names the target now.
    std::function<bool(const ENTITY* referrer, const ENTITY* target)> names;
    // Whether the target is lost with its last referrer.
    bool target_goes_with_referrer = false;
};

void check_reference_lifetimes(const reference_case& c);
