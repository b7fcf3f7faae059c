#pragma once

// How much memory this process may still take: the machine's physical
// memory, less what the other processes hold where the system says so
// (Linux: MemAvailable, what it can give without swapping), or, where the
// process runs under a limit on its address space or its data (ulimit -v,
// ulimit -d), what that limit leaves beside what the process already
// holds, whichever is least. Where the system gives none of these, the
// answer is "no bound known" (the largest count).
//
// A file of a few hundred bytes can ask for steps and samples by the
// billion; the reader holds what a file asks for against this before it
// allocates, rather than let the system's overcommitted memory run out in
// the middle of the writing.

#include <cstdint>

namespace bloch::pulseq {

std::uint64_t processMemoryBytes();

}  // namespace bloch::pulseq
