#pragma once

// The whole PMI library, with the kernel layer it extends.
#include "kepxpmi/att_kepxpmi.hxx"
#include "vexo/vexo.hxx"
