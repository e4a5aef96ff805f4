#pragma once

// The whole kernel layer.
#include "vexo/api.hxx"
#include "vexo/attrib.hxx"
#include "vexo/classes.hxx"
#include "vexo/collection.hxx"
#include "vexo/debug.hxx"
#include "vexo/entity.hxx"
#include "vexo/errors.hxx"
#include "vexo/file.hxx"
#include "vexo/lists.hxx"
#include "vexo/memory.hxx"
#include "vexo/methods.hxx"
#include "vexo/model.hxx"
#include "vexo/named_attrib.hxx"
#include "vexo/reference.hxx"
#include "vexo/values.hxx"
#include "vexo/widetext.hxx"
