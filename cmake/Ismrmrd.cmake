# WriteIsmrmrd, where the format's library (Debian libismrmrd-dev) is found:
# its function in the host's language, and beside it, in private/, the
# gateway ismrmrd_write that writes through the library, in each host's form.
# Without the library it is left out, in one line, and help Contents does not
# list it.

set(TOOLBOX_RAW_DATA_CONTENTS "")
# The library's package finds HDF5, whose search compiles a C test.
include(CheckLanguage)
check_language(C)
if(CMAKE_C_COMPILER)
  enable_language(C)
  find_package(ISMRMRD CONFIG QUIET)
endif()
if(NOT ISMRMRD_FOUND)
  message(STATUS "libismrmrd not found: WriteIsmrmrd is left out "
                 "(\"tools/install-deps build\" installs libismrmrd-dev)")
  return()
endif()
set(TOOLBOX_RAW_DATA_CONTENTS
    "\n%\n% Raw data\n%   WriteIsmrmrd          - Write simulated raw data as an ISMRMRD file: header, acquisitions, labels, trajectory.")

set(TOOLBOX_RAW_DATA_FUNCTIONS "WriteIsmrmrd          rawdata/WriteIsmrmrd.m")
set(TOOLBOX_RAW_DATA_PRIVATE_FUNCTIONS
  rawdata/private/acquisition_rows.m
  rawdata/private/raw_data_options.m
)

add_library(rawdata_writer STATIC ${CMAKE_SOURCE_DIR}/src/rawdata/ismrmrd_writer.cpp)
target_include_directories(rawdata_writer PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(rawdata_writer PUBLIC ISMRMRD::ISMRMRD)

set(gateway ${CMAKE_SOURCE_DIR}/src/rawdata/ismrmrd_write.cpp)
set(help ${CMAKE_SOURCE_DIR}/src/rawdata/private/ismrmrd_write.m)
if(MKOCTFILE)
  add_library(ismrmrd_write MODULE ${gateway} ${OCTAVE_INTERLEAVED_MARKER})
  set_target_properties(ismrmrd_write PROPERTIES PREFIX "" SUFFIX ".mex"
                        LIBRARY_OUTPUT_DIRECTORY ${TOOLBOX_MEX_DIR}/private)
  target_link_libraries(ismrmrd_write PRIVATE host_octave rawdata_writer -L${OCTAVE_LIBDIR} octinterp octave)
  target_link_options(ismrmrd_write PRIVATE -Wl,-Bsymbolic)
  configure_file(${help} ${TOOLBOX_MEX_DIR}/private/ismrmrd_write.m COPYONLY)

  set(help_dir ${CMAKE_BINARY_DIR}/native/ismrmrd_write)
  add_custom_command(OUTPUT ${help_dir}/native_help.h
    COMMAND ${CMAKE_COMMAND} -DIN=${help} -DOUT=${help_dir}/native_help.h
            -P ${CMAKE_SOURCE_DIR}/cmake/native_help.cmake
    DEPENDS ${help} ${CMAKE_SOURCE_DIR}/cmake/native_help.cmake VERBATIM)
  add_library(ismrmrd_write_oct MODULE ${gateway} ${CMAKE_SOURCE_DIR}/src/host/native/entry.cpp
              ${help_dir}/native_help.h)
  set_target_properties(ismrmrd_write_oct PROPERTIES PREFIX "" SUFFIX ".oct" OUTPUT_NAME ismrmrd_write
                        LIBRARY_OUTPUT_DIRECTORY ${TOOLBOX_OCT_DIR}/private)
  target_compile_definitions(ismrmrd_write_oct PRIVATE NATIVE_FUNCTION=ismrmrd_write)
  target_include_directories(ismrmrd_write_oct PRIVATE ${help_dir})
  target_link_libraries(ismrmrd_write_oct PRIVATE host_native rawdata_writer -L${OCTAVE_LIBDIR} octinterp octave)
  target_link_options(ismrmrd_write_oct PRIVATE -Wl,-Bsymbolic)
  configure_file(${help} ${TOOLBOX_OCT_DIR}/private/ismrmrd_write.m COPYONLY)
  add_dependencies(extensions ismrmrd_write ismrmrd_write_oct)
endif()
if(Matlab_FOUND)
  matlab_add_mex(NAME ismrmrd_write_matlab MODULE SRC ${gateway} ${HOST_SOURCES}
                 OUTPUT_NAME ismrmrd_write LINK_TO bloch_kernels rawdata_writer ${Matlab_UT_LIBRARY} R2017b)
  target_compile_definitions(ismrmrd_write_matlab PRIVATE HOST_MATLAB)
  set_target_properties(ismrmrd_write_matlab PROPERTIES
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/matlab/private)
  configure_file(${help} ${CMAKE_BINARY_DIR}/matlab/private/ismrmrd_write.m COPYONLY)
endif()

foreach(entry IN LISTS TOOLBOX_RAW_DATA_FUNCTIONS)
  string(REGEX REPLACE " +" ";" entry "${entry}")
  list(GET entry 1 file)
  toolbox_add_function(${CMAKE_SOURCE_DIR}/src/${file} "")
endforeach()
foreach(file IN LISTS TOOLBOX_RAW_DATA_PRIVATE_FUNCTIONS)
  toolbox_add_function(${CMAKE_SOURCE_DIR}/src/${file} private)
endforeach()
