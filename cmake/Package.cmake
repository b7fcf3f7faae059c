# What the toolbox hands to its users besides the extensions themselves:
#  - Contents.m, the function index that "help <folder>" prints, beside the
#    extensions (and beside the MATLAB ones, where those are built);
#  - the Octave package build/<name>-<version>.tar.gz, written from the same
#    lists as the extensions, so that a new extension enters it by its line
#    in TOOLBOX_EXTENSIONS alone (a function in the host's language by its
#    line in TOOLBOX_FUNCTIONS).

configure_file(${CMAKE_SOURCE_DIR}/src/Contents.m.in ${TOOLBOX_MEX_DIR}/Contents.m @ONLY)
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
foreach(entry IN LISTS TOOLBOX_LANE_KERNELS)
  string(REGEX REPLACE " +" ";" entry "${entry}")
  list(GET entry 1 source)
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
foreach(file IN LISTS function_files TOOLBOX_PRIVATE_FUNCTIONS)
  list(APPEND package_inputs ${CMAKE_SOURCE_DIR}/src/${file})
endforeach()
file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h)
file(GLOB package_templates CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/package/*)
# The examples travel with the package, into inst/examples.
file(GLOB_RECURSE package_examples CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.m)

set(manifest ${CMAKE_BINARY_DIR}/package/manifest.cmake)
file(CONFIGURE OUTPUT ${manifest} @ONLY CONTENT [=[
set(PACKAGE_NAME "@TOOLBOX_PACKAGE_NAME@")
set(PACKAGE_VERSION "@PROJECT_VERSION@")
set(PACKAGE_DATE "@TOOLBOX_RELEASE_DATE@")
set(SOURCE_DIR "@CMAKE_SOURCE_DIR@")
set(STAGE_DIR "@CMAKE_BINARY_DIR@/package")
set(OUTPUT "@TOOLBOX_PACKAGE@")
set(EXTENSIONS "@TOOLBOX_EXTENSIONS@")
set(SHARED_SOURCES "@shared_sources@")
set(LANE_KERNELS "@TOOLBOX_LANE_KERNELS@")
set(FUNCTIONS "@TOOLBOX_FUNCTIONS@")
set(PRIVATE_FUNCTIONS "@TOOLBOX_PRIVATE_FUNCTIONS@")
]=])

add_custom_command(OUTPUT ${TOOLBOX_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -P ${CMAKE_SOURCE_DIR}/cmake/make_package.cmake
  DEPENDS ${manifest} ${CMAKE_SOURCE_DIR}/cmake/make_package.cmake ${package_inputs}
          ${headers} ${package_templates} ${package_examples}
          ${CMAKE_SOURCE_DIR}/LICENSE
  COMMENT "Writing the Octave package ${TOOLBOX_PACKAGE_NAME}-${PROJECT_VERSION}.tar.gz"
  VERBATIM)
add_custom_target(octave_package ALL DEPENDS ${TOOLBOX_PACKAGE})
