#pragma once

#include <string>
#include <vector>

#include "model_view.hxx"

// What a second model, read back from a save of a first, holds differently from the first,
// entity by entity.
//
// The two models are matched by walking them side by side from their top-level lists: two
// entities match when they are of the same class and reached the same way (through the same
// field, or the attribute chain, of entities that match), in order; an entity the second model
// lacks is skipped over. Each line names an entity by its label in the first model.
struct model_differences {
    // Entities of the first model that the second lacks, and why: "$25 display_properties: not
    // savable at version 1600".
    std::vector<std::string> lost;
    // Entities of both whose fields the second lacks or holds otherwise: "$20 text on $4 face:
    // wide text "1" lost; dimension 25.40 +0.05/-0.02 -> 25.4 +0.05/-0.02".
    std::vector<std::string> changed;
    // Entities of both with fields that only the second has: "$20 text on $4 face: font type 1".
    std::vector<std::string> gained;
    // Entities of the second that the first lacks, by their label in the second.
    std::vector<std::string> added;

    bool empty() const {
        return lost.empty() && changed.empty() && gained.empty() && added.empty();
    }
};

// `first` must describe the model as it was before the save, whatever the save did to it
// (building infos on demand, say): a model_view holds the fields as they were when it was made.
model_differences compare_models(const model_view& first, const model_view& second);
