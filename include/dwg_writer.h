// The DWG writer's interface: the shared records the converter fills, the
// writer's globals and constant tables, and the start, write and finish calls.
// All DWG numbers are little-endian; doubles are IEEE 754 binary64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ==== output stream, record buffer, CRC, versions, file layout ====
// ==== end output stream, record buffer, CRC, versions, file layout ====

// ==== header record and header block ====
// ==== end header record and header block ====

// ==== table entry record and table writers ====
// ==== end table entry record and table writers ====

// ==== entity records and entity writer ====
// ==== end entity records and entity writer ====

// ==== extended data and block definitions ====
// ==== end extended data and block definitions ====
