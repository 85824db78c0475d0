// The converter's own declarations: reader, pipeline, header translation,
// name index files, table builders and entity translators.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dwg_writer.h"

// ==== reader, pipeline, batch ====
// ==== end reader, pipeline, batch ====

// ==== header translation ====
// ==== end header translation ====

// ==== name index files and table builders ====
// ==== end name index files and table builders ====

// ==== entity translators ====
// ==== end entity translators ====

// ==== extended data and block definitions ====
// ==== end extended data and block definitions ====
