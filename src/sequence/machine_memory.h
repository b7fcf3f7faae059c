#pragma once

// How much memory this process may still take: what it may address, not
// what happens to be free (the system reclaims its caches and other
// processes come and go). That is the machine's physical memory, its
// control group's memory limit (Linux), and, where the process runs under a
// limit on its address space or its data (ulimit -v, ulimit -d), what that
// limit leaves beside what the process already holds, whichever is least;
// never less than a small fixed allowance, which any read of a small file
// fits in. Where the system gives none of these, the answer is "no bound
// known" (the largest count).
//
// A file of a few hundred bytes can ask for steps and samples by the
// billion; the reader holds what a file asks for against this before it
// allocates, rather than let the system's overcommitted memory run out in
// the middle of the writing.

#include <cstdint>
#include <string>

namespace bloch::pulseq {

// What a read may always hold, whatever the limits leave: 64 MB.
constexpr std::uint64_t kMemoryAllowance = 64000000;

std::uint64_t processMemoryBytes();

// The least memory limit of a control group and its ancestors: `file`
// (memory.max in version 2, memory.limit_in_bytes in version 1) in each
// folder from `root` + `path` up to `root`, where it is present and holds a
// number; the largest count where none does.
std::uint64_t cgroupLimitUnder(const std::string& root, const std::string& path,
                               const char* file);

// This process's control group's limit (Linux; the largest count elsewhere
// or without one).
std::uint64_t cgroupMemoryLimit();

}  // namespace bloch::pulseq
