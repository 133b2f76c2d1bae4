// The places where the scan's reads end, for a test or the fuzz target to
// cut a line there (Filler puts what follows at one). No GoogleTest; the
// edges follow the block size that the including program is built with (a
// small window's build has its own).
#ifndef FILESTESTO_TESTS_BLOCK_EDGES_H
#define FILESTESTO_TESTS_BLOCK_EDGES_H

#include "misure.h"

#include <cstddef>

// The end of the first read and the byte before it, and the ends of the
// first two blocks.
inline constexpr std::size_t kBlockEdges[] = {
    filesTesto::interno::primaLettura - 1, filesTesto::interno::primaLettura,
    filesTesto::interno::dimensioneBlocco, 2 * filesTesto::interno::dimensioneBlocco};

#endif
