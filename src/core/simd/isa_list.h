#pragma once

// The instruction sets the lane kernels are built for, narrowest first: the
// one list that the enum and the dispatch (isa.h, the kernels' entry tables),
// the CMake build (cmake/Simd.cmake reads the entries below), build_toolbox.m
// and the Octave package all read. Each entry is
//
//   X(Enum, set, lanes, "flags", supported)
//
// Enum names the set in Isa; `set` is its namespace and the lane vector's
// header, lanes_<set>.h; `lanes` the doubles one vector carries; "flags" what
// its units are compiled with (those alone); `supported` whether this CPU,
// and the OS, run it (evaluated only where the lane kernels are built, with
// GCC's or Clang's __builtin_cpu_supports, which include the OS's saving of
// the AVX state). A new set is a lanes_<set>.h and one line here.
//
// Keep each entry on one line, in this form: the builds read it with a
// regular expression.

#define BLOCH_LANE_SETS(X)                                                                  \
    X(Sse2, sse2, 2, "-msse2", __builtin_cpu_supports("sse2"))                              \
    X(Avx2, avx2, 4, "-mavx2 -mfma", __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) \
    X(Avx512, avx512, 8, "-mavx512f", __builtin_cpu_supports("avx512f"))
