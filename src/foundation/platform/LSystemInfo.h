#pragma once
// Facts and services of the system: seeding the C random generator, and the
// memory the process may still use.

#include <cstdint>

void LSeedRandom();

// Memory the system can still hand out without swapping, in bytes (the
// kernel's "available" estimate); 0 when it cannot be read.
int64_t LGetFreeMemory();

// The smaller of the data-size limit less the process's virtual size and
// LGetFreeMemory; -1 when the limit cannot be read.
int64_t LGetMemoryLimit();
