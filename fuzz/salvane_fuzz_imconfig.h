// Dear ImGui's build options in the fuzz targets: the program's own
// (salvane_imconfig.h), and an IM_ASSERT that holds whatever the build type
// and stops the run where the toolkit finds itself misused (an unbalanced
// stack, an item out of place), so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "salvane_imconfig.h"

#define IM_ASSERT(_EXPR)                                                                     \
    ((_EXPR) ? static_cast<void>(0)                                                          \
             : (std::fprintf(stderr, "%s:%d: IM_ASSERT failed: %s\n", __FILE__, __LINE__,    \
                             #_EXPR),                                                        \
                std::abort()))
