# The lane kernels: one translation unit per x86-64 instruction set, each
# compiled with that set's flags only, so one binary runs on any x86-64 CPU and
# picks the widest set at run time. Their sin and cos are the toolbox's own
# (src/core/simd/lane_sincos.h), so they need no library. The choice at run
# time asks the CPU through GCC's and Clang's __builtin_cpu_supports; with
# another compiler, or on another architecture, nothing here is built and
# every simulator runs the scalar loop, which gives the same results.

# name, source under src/, flags
set(TOOLBOX_LANE_KERNELS
  "sse2    core/simd/blocks_sse2.cpp    -msse2"
  "avx2    core/simd/blocks_avx2.cpp    -mavx2 -mfma"
  "avx512  core/simd/blocks_avx512.cpp  -mavx512f"
  "sse2    design/pair_lanes_sse2.cpp   -msse2"
  "avx2    design/pair_lanes_avx2.cpp   -mavx2 -mfma"
  "avx512  design/pair_lanes_avx512.cpp -mavx512f"
)

if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  message(STATUS "Lane kernels: none for ${CMAKE_SYSTEM_PROCESSOR}, scalar loop only")
elseif(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(STATUS "Lane kernels: none with ${CMAKE_CXX_COMPILER_ID} (GCC or Clang needed), scalar loop only")
else()
  set(names "")
  foreach(entry IN LISTS TOOLBOX_LANE_KERNELS)
    string(REGEX REPLACE " +" ";" entry "${entry}")
    list(POP_FRONT entry name source)
    set(source ${CMAKE_SOURCE_DIR}/src/${source})
    target_sources(bloch_kernels PRIVATE ${source})
    set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${entry}")
    list(APPEND names ${name})
  endforeach()
  target_compile_definitions(bloch_kernels PRIVATE BLOCH_LANE_KERNELS)
  list(REMOVE_DUPLICATES names)
  list(JOIN names " " names)
  message(STATUS "Lane kernels: ${names}")
endif()
