#pragma once

#include <string>
#include <vector>

#include "sheet_pen.hxx"

// Draws the annotation symbol of class `is` and answers what a list names it by ("note
// "BREAK ALL SHARP EDGES"", "roughness Ra 1.6"). The first drawer whose test accepts an entity
// draws it; an entity that none accepts is not an annotation of the sheet (display properties,
// leaders and the like are what annotations are drawn with, not annotations).
struct sheet_drawer {
    int (*is)(const ENTITY* entity);
    std::string (*draw)(const ENTITY& entity, sheet_pen& pen);
};

const std::vector<sheet_drawer>& sheet_drawers();
