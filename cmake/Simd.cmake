# The lane kernels: the units below compiled once per x86-64 instruction set
# of src/core/simd/isa_list.h (the one list of sets, read here), each time
# with that set's flags only and BLOCH_LANE_SET naming it, so that one binary
# runs on any x86-64 CPU and picks the widest set at run time. Their sin and
# cos are the toolbox's own (src/core/simd/lane_sincos.h), so they need no
# library. The choice at run time asks the CPU through GCC's and Clang's
# __builtin_cpu_supports; with another compiler, or on another architecture,
# nothing here is built and every simulator runs the scalar loop, which gives
# the same results.

# The units compiled once per set, under src/.
set(TOOLBOX_LANE_SOURCES core/simd/lane_kernels.cpp core/design/pair_lane_kernels.cpp)

# TOOLBOX_LANE_SETS: "set flags..." for each entry of the list.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/core/simd/isa_list.h)
file(READ ${CMAKE_SOURCE_DIR}/src/core/simd/isa_list.h text)
string(REGEX MATCHALL "\n *X\\([A-Za-z0-9]+, *[a-z0-9_]+, *[0-9]+, *\"[^\"]*\"" entries "${text}")
set(TOOLBOX_LANE_SETS "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\n *X\\([A-Za-z0-9]+, *([a-z0-9_]+), *[0-9]+, *\"([^\"]*)\"$" "\\1 \\2"
         entry "${entry}")
  list(APPEND TOOLBOX_LANE_SETS "${entry}")
endforeach()
if(NOT TOOLBOX_LANE_SETS)
  message(FATAL_ERROR "src/core/simd/isa_list.h lists no instruction sets")
endif()

if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  message(STATUS "Lane kernels: none for ${CMAKE_SYSTEM_PROCESSOR}, scalar loop only")
elseif(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(STATUS "Lane kernels: none with ${CMAKE_CXX_COMPILER_ID} (GCC or Clang needed), scalar loop only")
else()
  set(sources ${TOOLBOX_LANE_SOURCES})
  list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/src/)
  set(names "")
  foreach(entry IN LISTS TOOLBOX_LANE_SETS)
    separate_arguments(entry UNIX_COMMAND "${entry}")
    list(POP_FRONT entry name)
    add_library(bloch_lanes_${name} OBJECT ${sources})
    target_include_directories(bloch_lanes_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_compile_definitions(bloch_lanes_${name} PRIVATE BLOCH_LANE_KERNELS BLOCH_LANE_SET=${name})
    target_compile_options(bloch_lanes_${name} PRIVATE ${entry})
    target_sources(bloch_kernels PRIVATE $<TARGET_OBJECTS:bloch_lanes_${name}>)
    list(APPEND names ${name})
  endforeach()
  target_compile_definitions(bloch_kernels PRIVATE BLOCH_LANE_KERNELS)
  list(JOIN names " " names)
  message(STATUS "Lane kernels: ${names}")
endif()
