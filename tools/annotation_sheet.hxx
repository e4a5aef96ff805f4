#pragma once

#include <cstddef>
#include <string>

#include "model_io.hxx"
#include "model_view.hxx"

struct annotation_sheet {
    std::string svg;
    std::size_t annotations = 0;  // symbols drawn
    std::size_t carriers = 0;     // groups they are drawn in
    std::size_t views = 0;        // captured views listed
};

// The annotations of a file on one sheet: a group for each model entity that carries any, each
// symbol labelled by its record, then the captured views with the annotations each shows. The
// symbols are the drawers' (sheet_drawers.hxx).
annotation_sheet draw_sheet(const restored_model& file, const model_view& view);
