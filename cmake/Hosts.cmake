# The hosts every gateway compiles against, from the same source:
#  - Octave through mkoctfile's headers and libraries, giving loadable
#    extensions in build/mex (the MEX form) and in build/oct (the native
#    form, over src/host/native);
#  - MATLAB through CMake's FindMatlab, where it is found (give
#    -DMatlab_ROOT_DIR=<folder> if it is not on the PATH), giving build/matlab;
#  - the stand-in under src/host/standin, giving static libraries whose entry
#    point is renamed mexFunction_<Name>, so tests can link several gateways
#    into one binary and call them the way the host does.
# At least one real host is needed.

find_program(MKOCTFILE mkoctfile)
find_package(Matlab QUIET COMPONENTS MX_LIBRARY)
# Octave 7 or newer, as the package requires: older ones lack parts of the
# extension interface the gateways use.
if(MKOCTFILE)
  execute_process(COMMAND ${MKOCTFILE} --version OUTPUT_VARIABLE mkoctfile_version
                  ERROR_VARIABLE mkoctfile_version RESULT_VARIABLE failed)
  string(REGEX MATCH "[0-9]+\\.[0-9]+(\\.[0-9]+)?" OCTAVE_VERSION_FOUND "${mkoctfile_version}")
  if(failed OR NOT OCTAVE_VERSION_FOUND)
    message(FATAL_ERROR "${MKOCTFILE} --version does not say which Octave it is: ${mkoctfile_version}")
  elseif(OCTAVE_VERSION_FOUND VERSION_LESS 7)
    if(Matlab_FOUND)
      message(STATUS "Octave ${OCTAVE_VERSION_FOUND} is older than 7: only the MATLAB extensions are built")
      unset(MKOCTFILE CACHE)
      set(MKOCTFILE "")
    else()
      message(FATAL_ERROR "Octave ${OCTAVE_VERSION_FOUND} (${MKOCTFILE}) is older than 7: "
                          "install Octave 7 or newer with its development files")
    endif()
  endif()
endif()
if(NOT MKOCTFILE AND NOT Matlab_FOUND)
  message(FATAL_ERROR "mkoctfile not found: install Octave's development files (octave-dev), "
                      "or name a MATLAB installation with -DMatlab_ROOT_DIR=<folder>")
endif()

if(MKOCTFILE)
  function(mkoctfile_var out var)
    execute_process(COMMAND ${MKOCTFILE} -p ${var} OUTPUT_VARIABLE value
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(value UNIX_COMMAND "${value}")
    set(${out} "${value}" PARENT_SCOPE)
  endfunction()
  mkoctfile_var(OCTAVE_INCFLAGS INCFLAGS)
  mkoctfile_var(OCTAVE_LIBDIR OCTLIBDIR)
  list(TRANSFORM OCTAVE_INCFLAGS REPLACE "^-I" "")

  add_library(host_octave STATIC ${HOST_SOURCES})
  target_include_directories(host_octave PUBLIC ${OCTAVE_INCFLAGS} ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(host_octave PUBLIC bloch_kernels)
  target_compile_definitions(host_octave PRIVATE HOST_PREFIXES_ERRORS HOST_OCTAVE)
  # The interleaved complex interface, Octave's own layout, reads complex
  # values in place instead of having them split into two rows first
  # (host/numeric_data.h): about 1 us less per spin with a complex B1. Octave
  # 7 gives a complex array that it creates or duplicates in that interface
  # room for its real parts only, which overruns the heap (EchoShape of any
  # complex array), so it stays off by default. Octave loads an extension in
  # that interface when the extension carries the marker that
  # mkoctfile -R2018a writes.
  option(TOOLBOX_OCTAVE_INTERLEAVED "Octave extensions in the interleaved complex interface" OFF)
  if(TOOLBOX_OCTAVE_INTERLEAVED)
    target_compile_definitions(host_octave PUBLIC MX_HAS_INTERLEAVED_COMPLEX=1)
    set(OCTAVE_INTERLEAVED_MARKER ${CMAKE_BINARY_DIR}/octave_interleaved_marker.cpp)
    file(WRITE ${OCTAVE_INTERLEAVED_MARKER}
         "extern \"C\" const int __mx_has_interleaved_complex__ = 1;\n")
  endif()

  # The Octave-native form: the same host layer over Octave's own values
  # (src/host/native), whose mex.h comes before Octave's.
  add_library(host_native STATIC ${HOST_SOURCES} ${CMAKE_SOURCE_DIR}/src/host/native/native_array.cpp
  ${CMAKE_SOURCE_DIR}/src/host/native/native_columns.cpp)
  target_include_directories(host_native BEFORE PUBLIC ${CMAKE_SOURCE_DIR}/src/host/native)
  target_include_directories(host_native PUBLIC ${OCTAVE_INCFLAGS} ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(host_native PUBLIC bloch_kernels)
  target_compile_definitions(host_native PRIVATE HOST_PREFIXES_ERRORS HOST_OCTAVE HOST_NATIVE)
endif()

add_library(host_standin STATIC ${HOST_SOURCES}
  ${CMAKE_SOURCE_DIR}/src/host/standin/standin.cpp
  ${CMAKE_SOURCE_DIR}/src/host/standin/harness.cpp)
target_include_directories(host_standin PUBLIC ${CMAKE_SOURCE_DIR}/src/host/standin
  ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(host_standin PUBLIC bloch_kernels)
target_compile_definitions(host_standin PRIVATE HOST_STANDIN)

# MATLAB's interrupt state is in libut, which FindMatlab does not name.
if(Matlab_FOUND)
  find_library(Matlab_UT_LIBRARY NAMES ut libut
               PATHS ${Matlab_EXTERN_LIBRARY_DIR} ${Matlab_ROOT_DIR}/bin/glnxa64
                     ${Matlab_ROOT_DIR}/bin/maci64 ${Matlab_ROOT_DIR}/bin/maca64
                     ${Matlab_ROOT_DIR}/extern/lib/win64/microsoft
               NO_DEFAULT_PATH)
  if(NOT Matlab_UT_LIBRARY)
    message(STATUS "MATLAB's libut not found: utIsInterruptPending is left to MATLAB's own at load time")
    set(Matlab_UT_LIBRARY "")
  endif()
endif()

function(toolbox_add_extension name source)
  get_filename_component(dir ${source} DIRECTORY)
  set(help ${dir}/${name}.m)

  # Octave: a module named <name>.mex, in the separate-complex interface
  # unless TOOLBOX_OCTAVE_INTERLEAVED.
  if(MKOCTFILE)
    add_library(${name} MODULE ${source} ${OCTAVE_INTERLEAVED_MARKER})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".mex"
                          LIBRARY_OUTPUT_DIRECTORY ${TOOLBOX_MEX_DIR})
    target_link_libraries(${name} PRIVATE host_octave -L${OCTAVE_LIBDIR} octinterp octave)
    # Each extension binds to its own copies of the shared code, as mkoctfile does.
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
    # Copied at configure time, and again whenever the help file changes.
    configure_file(${help} ${TOOLBOX_MEX_DIR}/${name}.m COPYONLY)
  endif()

  # Octave's native form: <name>.oct in build/oct, beside the same help file.
  if(MKOCTFILE)
    set(help_dir ${CMAKE_BINARY_DIR}/native/${name})
    add_custom_command(OUTPUT ${help_dir}/native_help.h
      COMMAND ${CMAKE_COMMAND} -DIN=${help} -DOUT=${help_dir}/native_help.h
              -P ${CMAKE_SOURCE_DIR}/cmake/native_help.cmake
      DEPENDS ${help} ${CMAKE_SOURCE_DIR}/cmake/native_help.cmake VERBATIM)
    add_library(${name}_oct MODULE ${source} ${CMAKE_SOURCE_DIR}/src/host/native/entry.cpp
                ${help_dir}/native_help.h)
    set_target_properties(${name}_oct PROPERTIES PREFIX "" SUFFIX ".oct" OUTPUT_NAME ${name}
                          LIBRARY_OUTPUT_DIRECTORY ${TOOLBOX_OCT_DIR})
    target_compile_definitions(${name}_oct PRIVATE NATIVE_FUNCTION=${name})
    target_include_directories(${name}_oct PRIVATE ${help_dir})
    target_link_libraries(${name}_oct PRIVATE host_native -L${OCTAVE_LIBDIR} octinterp octave)
    target_link_options(${name}_oct PRIVATE -Wl,-Bsymbolic)
    configure_file(${help} ${TOOLBOX_OCT_DIR}/${name}.m COPYONLY)
  endif()

  # The stand-in host, for the C++ tests.
  add_library(gw_${name} STATIC ${source})
  target_compile_definitions(gw_${name} PRIVATE mexFunction=mexFunction_${name})
  target_link_libraries(gw_${name} PUBLIC host_standin)

  # MATLAB, where found: build/matlab/<name>.mex<arch> with its help file
  # beside it, in the R2017b interface (separate real and imaginary parts, as
  # the gateways read them). The host layer is compiled into each extension
  # so that it sees MATLAB's headers with the same API definitions as the
  # gateway; MATLAB's export map keeps everything but mexFunction local.
  # (matlab_add_mex's own DOCUMENTATION option would hand the .m file to the
  # compiler as a source, so the help file is copied as for Octave.)
  if(Matlab_FOUND)
    matlab_add_mex(NAME ${name}_matlab MODULE SRC ${source} ${HOST_SOURCES}
                   OUTPUT_NAME ${name} LINK_TO bloch_kernels ${Matlab_UT_LIBRARY} R2017b)
    target_compile_definitions(${name}_matlab PRIVATE HOST_MATLAB)
    set_target_properties(${name}_matlab PROPERTIES
                          LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/matlab)
    configure_file(${help} ${CMAKE_BINARY_DIR}/matlab/${name}.m COPYONLY)
  endif()
endfunction()

# A function in the host's own language: copied beside the extensions (into
# `subfolder` there, e.g. private), at configure time and whenever it changes.
function(toolbox_add_function file subfolder)
  get_filename_component(name ${file} NAME)
  if(MKOCTFILE)
    configure_file(${file} ${TOOLBOX_MEX_DIR}/${subfolder}/${name} COPYONLY)
    configure_file(${file} ${TOOLBOX_OCT_DIR}/${subfolder}/${name} COPYONLY)
  endif()
  if(Matlab_FOUND)
    configure_file(${file} ${CMAKE_BINARY_DIR}/matlab/${subfolder}/${name} COPYONLY)
  endif()
endfunction()
