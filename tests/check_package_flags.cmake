# The package's Makefile compiles with the build's optimisation flags and
# rounding rules: EXPECTED (the build's Release flags and rounding flags)
# stand in its CXXFLAGS, and nothing that would round otherwise does.
#   cmake -DPACKAGE=<tarball> -DEXPECTED=<flags> -DWORK=<folder> -P check_package_flags.cmake

cmake_minimum_required(VERSION 3.18)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf ${PACKAGE} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot unpack ${PACKAGE}")
endif()
file(GLOB makefile ${WORK}/*/src/Makefile)
file(STRINGS ${makefile} line REGEX "^export CXXFLAGS :=")
if(NOT line)
  message(FATAL_ERROR "${makefile} sets no CXXFLAGS")
endif()
separate_arguments(expected UNIX_COMMAND "${EXPECTED}")
foreach(flag IN LISTS expected)
  string(FIND "${line}" " ${flag}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "the package compiles without ${flag}: ${line}")
  endif()
endforeach()
if(line MATCHES "fast-math|-Ofast|-ffp-contract=fast|-funsafe-math|-ffinite-math")
  message(SEND_ERROR "the package would round otherwise: ${line}")
endif()
file(REMOVE_RECURSE ${WORK})
