# What the toolbox hands to its users besides the extensions themselves:
#  - Contents.m, the function index that "help <folder>" prints, beside the
#    extensions (and beside the MATLAB ones, where those are built);
#  - the Octave package build/<name>-<version>.tar.gz, written from the same
#    lists as the extensions, so that a new extension enters it by its line
#    in TOOLBOX_EXTENSIONS alone (a function in the host's language by its
#    line in TOOLBOX_FUNCTIONS).

# Contents.m gives the release date as MATLAB's ver reads it, 30-Dec-2026
# ("(unreleased)" between releases).
if(TOOLBOX_RELEASE_DATE MATCHES "^([0-9]+)-([0-9]+)-([0-9]+)$")
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR month_index "${CMAKE_MATCH_2} - 1")
  list(GET month_names ${month_index} month_name)
  set(TOOLBOX_CONTENTS_DATE "${CMAKE_MATCH_3}-${month_name}-${CMAKE_MATCH_1}")
else()
  set(TOOLBOX_CONTENTS_DATE "(${TOOLBOX_RELEASE_DATE})")
endif()
configure_file(${CMAKE_SOURCE_DIR}/src/Contents.m.in ${TOOLBOX_MEX_DIR}/Contents.m @ONLY)
if(MKOCTFILE)
  configure_file(${CMAKE_SOURCE_DIR}/src/Contents.m.in ${TOOLBOX_OCT_DIR}/Contents.m @ONLY)
endif()
if(Matlab_FOUND)
  configure_file(${CMAKE_SOURCE_DIR}/src/Contents.m.in ${CMAKE_BINARY_DIR}/matlab/Contents.m @ONLY)
endif()

set(TOOLBOX_PACKAGE_NAME bloch-toolbox)
set(TOOLBOX_PACKAGE
    ${CMAKE_BINARY_DIR}/${TOOLBOX_PACKAGE_NAME}-${PROJECT_VERSION}.tar.gz)

set(shared_sources "")
set(package_inputs ${CMAKE_SOURCE_DIR}/src/Contents.m.in)
foreach(file IN LISTS KERNEL_SOURCES HOST_SOURCES)
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/src ${file})
  list(APPEND shared_sources ${relative})
  list(APPEND package_inputs ${file})
endforeach()
foreach(source IN LISTS TOOLBOX_LANE_SOURCES)
  list(APPEND package_inputs ${CMAKE_SOURCE_DIR}/src/${source})
endforeach()
foreach(entry IN LISTS TOOLBOX_EXTENSIONS)
  string(REGEX REPLACE " +" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 source)
  get_filename_component(dir ${source} DIRECTORY)
  list(APPEND package_inputs ${CMAKE_SOURCE_DIR}/src/${source}
       ${CMAKE_SOURCE_DIR}/src/${dir}/${name}.m)
endforeach()
set(function_files "")
foreach(entry IN LISTS TOOLBOX_FUNCTIONS)
  string(REGEX REPLACE " +" ";" entry "${entry}")
  list(GET entry 1 file)
  list(APPEND function_files ${file})
endforeach()
foreach(entry IN LISTS TOOLBOX_RAW_DATA_FUNCTIONS)
  string(REGEX REPLACE " +" ";" entry "${entry}")
  list(GET entry 1 file)
  list(APPEND function_files ${file})
  list(APPEND package_inputs ${CMAKE_SOURCE_DIR}/src/rawdata/ismrmrd_write.cpp
       ${CMAKE_SOURCE_DIR}/src/rawdata/ismrmrd_writer.cpp ${CMAKE_SOURCE_DIR}/src/rawdata/private/ismrmrd_write.m)
endforeach()
foreach(file IN LISTS function_files TOOLBOX_PRIVATE_FUNCTIONS TOOLBOX_RAW_DATA_PRIVATE_FUNCTIONS)
  list(APPEND package_inputs ${CMAKE_SOURCE_DIR}/src/${file})
endforeach()
file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h)
file(GLOB package_templates CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/package/*)
# The examples travel with the package, into doc/examples.
file(GLOB_RECURSE package_examples CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.m)

# The package's extensions compile as this build's Release extensions do:
# its optimisation flags (whatever type this build itself is) and its
# rounding rules, in place of mkoctfile's defaults (-O2, debug information,
# the distribution's hardening), so that an installed toolbox runs as fast as
# build/mex. The lane kernels add their instruction sets' flags on top, as
# here.
list(JOIN TOOLBOX_ROUNDING_FLAGS " " rounding)
string(STRIP "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_RELEASE} ${rounding}" package_cxxflags)

# The HTML pages travel with the package, into its doc folder.
set(package_doc_dir "")
set(package_doc_outputs "")
if(TOOLBOX_DOC_ENABLED)
  set(package_doc_dir ${TOOLBOX_DOC_DIR})
  set(package_doc_outputs ${doc_outputs})
endif()

set(manifest ${CMAKE_BINARY_DIR}/package/manifest.cmake)
file(CONFIGURE OUTPUT ${manifest} @ONLY CONTENT [=[
set(PACKAGE_NAME "@TOOLBOX_PACKAGE_NAME@")
set(PACKAGE_VERSION "@PROJECT_VERSION@")
set(PACKAGE_DATE "@TOOLBOX_RELEASE_DATE@")
set(TOOLBOX_CONTENTS_DATE "@TOOLBOX_CONTENTS_DATE@")
set(SOURCE_DIR "@CMAKE_SOURCE_DIR@")
set(STAGE_DIR "@CMAKE_BINARY_DIR@/package")
set(OUTPUT "@TOOLBOX_PACKAGE@")
set(EXTENSIONS "@TOOLBOX_EXTENSIONS@")
set(SHARED_SOURCES "@shared_sources@")
set(LANE_SETS "@TOOLBOX_LANE_SETS@")
set(LANE_SOURCES "@TOOLBOX_LANE_SOURCES@")
set(CXXFLAGS "@package_cxxflags@")
set(FUNCTIONS "@TOOLBOX_FUNCTIONS@")
set(PRIVATE_FUNCTIONS "@TOOLBOX_PRIVATE_FUNCTIONS@")
set(DOC_DIR "@package_doc_dir@")
set(RAW_DATA_FUNCTIONS "@TOOLBOX_RAW_DATA_FUNCTIONS@")
set(RAW_DATA_PRIVATE_FUNCTIONS "@TOOLBOX_RAW_DATA_PRIVATE_FUNCTIONS@")
set(TOOLBOX_RAW_DATA_CONTENTS "@TOOLBOX_RAW_DATA_CONTENTS@")
]=])

add_custom_command(OUTPUT ${TOOLBOX_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -P ${CMAKE_SOURCE_DIR}/cmake/make_package.cmake
  DEPENDS ${manifest} ${CMAKE_SOURCE_DIR}/cmake/make_package.cmake ${package_inputs}
          ${headers} ${package_templates} ${package_examples}
          ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/NEWS.md ${package_doc_outputs}
  COMMENT "Writing the Octave package ${TOOLBOX_PACKAGE_NAME}-${PROJECT_VERSION}.tar.gz"
  VERBATIM)
add_custom_target(octave_package ALL DEPENDS ${TOOLBOX_PACKAGE})
if(TOOLBOX_DOC_ENABLED)
  add_dependencies(octave_package doc_pages)
endif()
