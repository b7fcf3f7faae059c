# Writes the Octave package tarball (run as cmake -P, from the rule in
# Package.cmake). The package holds the gateways' sources and a Makefile for
# mkoctfile, so that "pkg install" compiles the extensions against the Octave
# that installs them, in Octave's native form (.oct, over src/host/native);
# the help files and the index go to inst/.
#
# Input: MANIFEST, a file setting PACKAGE_NAME, PACKAGE_VERSION, PACKAGE_DATE
# (the release date), SOURCE_DIR,
# STAGE_DIR, OUTPUT, EXTENSIONS (the one list of extensions),
# SHARED_SOURCES (kernel and host-layer sources, relative to src/),
# LANE_SETS and LANE_SOURCES (the lane kernels), CXXFLAGS (the build's optimisation and rounding flags),
# FUNCTIONS and PRIVATE_FUNCTIONS (the functions in the host's language), and
# DOC_DIR (the HTML pages, or empty).

cmake_minimum_required(VERSION 3.18)
include(${MANIFEST})

set(src ${SOURCE_DIR}/src)
set(top ${PACKAGE_NAME}-${PACKAGE_VERSION})
set(stage ${STAGE_DIR}/${top})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/inst ${stage}/src)

# The native form's host backend, and its entry, compiled once per extension.
list(APPEND SHARED_SOURCES host/native/native_array.cpp host/native/native_columns.cpp)
file(COPY ${src}/host/native/entry.cpp DESTINATION ${stage}/src/host/native)

# Every header outside the stand-in host, in its own folder: the sources
# include one another by relative path.
file(GLOB_RECURSE headers RELATIVE ${src} ${src}/*.h)
list(FILTER headers EXCLUDE REGEX "^host/standin/")
foreach(file IN LISTS headers SHARED_SOURCES)
  get_filename_component(dir ${file} DIRECTORY)
  file(COPY ${src}/${file} DESTINATION ${stage}/src/${dir})
endforeach()

set(shared_objects "")
foreach(file IN LISTS SHARED_SOURCES)
  string(REGEX REPLACE "\\.cpp$" ".o" object ${file})
  list(APPEND shared_objects ${object})
endforeach()

# The lane kernels: each unit of LANE_SOURCES compiled once per set of
# LANE_SETS ("set flags..."), with that set's flags alone and BLOCH_LANE_SET
# naming it; the package's Makefile builds them on x86-64, as the build does.
set(lane_objects "")
set(lane_rules "")
foreach(source IN LISTS LANE_SOURCES)
  get_filename_component(dir ${source} DIRECTORY)
  file(COPY ${src}/${source} DESTINATION ${stage}/src/${dir})
endforeach()
foreach(entry IN LISTS LANE_SETS)
  string(REGEX REPLACE " +" ";" entry "${entry}")
  list(POP_FRONT entry name)
  list(JOIN entry " " flags)
  foreach(source IN LISTS LANE_SOURCES)
    string(REGEX REPLACE "\\.cpp$" "_${name}.o" object ${source})
    list(APPEND lane_objects ${object})
    string(APPEND lane_rules "${object}: ${source}\n"
                             "\t$(COMPILE) ${flags} -DBLOCH_LANE_SET=${name} $< -o $@\n\n")
  endforeach()
endforeach()

set(names "")
set(gateway_objects "")
set(link_rules "")
foreach(entry IN LISTS EXTENSIONS)
  string(REGEX REPLACE " +" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 source)
  get_filename_component(dir ${source} DIRECTORY)
  string(REGEX REPLACE "\\.cpp$" ".o" object ${source})
  file(COPY ${src}/${source} DESTINATION ${stage}/src/${dir})
  file(COPY ${src}/${dir}/${name}.m DESTINATION ${stage}/inst)
  list(APPEND names ${name})
  list(APPEND gateway_objects ${object} native/${name}_entry.o)
  # Its help, written into the entry as for the build's own .oct files.
  set(IN ${src}/${dir}/${name}.m)
  set(OUT ${stage}/src/native/${name}/native_help.h)
  include(${SOURCE_DIR}/cmake/native_help.cmake)
  string(APPEND link_rules
    "native/${name}_entry.o: host/native/entry.cpp native/${name}/native_help.h\n"
    "\t$(COMPILE) -DNATIVE_FUNCTION=${name} -Inative/${name} $< -o $@\n\n"
    "$(INST)/${name}.oct: ${object} native/${name}_entry.o libshared.a\n"
    "\t$(MKOCTFILE) -Wl,-Bsymbolic -o $@ $^ $(LIBS)\n\n")
endforeach()

# WriteIsmrmrd's writer (where the build found libismrmrd): its gateway
# and the host-free writer, compiled where the installing machine has the
# library's headers, into inst/private beside WriteIsmrmrd's helpers.
set(PACKAGE_RAW_DATA_RULES "")
if(RAW_DATA_FUNCTIONS)
  foreach(file rawdata/ismrmrd_write.cpp rawdata/ismrmrd_writer.cpp)
    file(COPY ${src}/${file} DESTINATION ${stage}/src/rawdata)
  endforeach()
  set(IN ${src}/rawdata/private/ismrmrd_write.m)
  set(OUT ${stage}/src/native/ismrmrd_write/native_help.h)
  include(${SOURCE_DIR}/cmake/native_help.cmake)
  set(PACKAGE_RAW_DATA_RULES
    "# WriteIsmrmrd's writer, where the ISMRMRD library is installed (Debian\n"
    "# libismrmrd-dev), and without it WriteIsmrmrd says so when called.\n"
    "ISMRMRD_HEADERS := $(wildcard /usr/include/ismrmrd/dataset.h)\n"
    "ifneq ($(ISMRMRD_HEADERS),)\n"
    "RAW_DATA = $(INST)/private/ismrmrd_write.oct\n"
    "endif\n\n"
    "rawdata/%.o: rawdata/%.cpp\n"
    "\t$(COMPILE) -I/usr/include/hdf5/serial $< -o $@\n\n"
    "native/ismrmrd_write_entry.o: host/native/entry.cpp native/ismrmrd_write/native_help.h\n"
    "\t$(COMPILE) -DNATIVE_FUNCTION=ismrmrd_write -Inative/ismrmrd_write $< -o $@\n\n"
    "$(INST)/private/ismrmrd_write.oct: rawdata/ismrmrd_write.o rawdata/ismrmrd_writer.o "
    "native/ismrmrd_write_entry.o libshared.a\n"
    "\tmkdir -p $(INST)/private\n"
    "\t$(MKOCTFILE) -Wl,-Bsymbolic -o $@ $^ $(LIBS) -lismrmrd\n")
  string(REPLACE ";" "" PACKAGE_RAW_DATA_RULES "${PACKAGE_RAW_DATA_RULES}")
  list(APPEND FUNCTIONS ${RAW_DATA_FUNCTIONS})
  list(APPEND PRIVATE_FUNCTIONS ${RAW_DATA_PRIVATE_FUNCTIONS})
  list(APPEND gateway_objects rawdata/ismrmrd_write.o rawdata/ismrmrd_writer.o native/ismrmrd_write_entry.o)
endif()
list(JOIN names " " PACKAGE_EXTENSIONS)
list(JOIN shared_objects " " PACKAGE_SHARED_OBJECTS)
list(JOIN gateway_objects " " PACKAGE_GATEWAY_OBJECTS)
set(PACKAGE_LINK_RULES "${link_rules}")
list(JOIN lane_objects " " PACKAGE_LANE_OBJECTS)
set(PACKAGE_LANE_RULES "${lane_rules}")
set(PACKAGE_CXXFLAGS "${CXXFLAGS}")
configure_file(${SOURCE_DIR}/package/Makefile.in ${stage}/src/Makefile @ONLY)
configure_file(${SOURCE_DIR}/package/DESCRIPTION.in ${stage}/DESCRIPTION @ONLY)
configure_file(${SOURCE_DIR}/LICENSE ${stage}/COPYING COPYONLY)
configure_file(${SOURCE_DIR}/package/pre_install.m ${stage}/pre_install.m COPYONLY)
configure_file(${SOURCE_DIR}/package/post_install.m ${stage}/post_install.m COPYONLY)
# The functions in the host's language, beside the extensions' help files.
foreach(entry IN LISTS FUNCTIONS)
  string(REGEX REPLACE " +" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 file)
  file(COPY ${src}/${file} DESTINATION ${stage}/inst)
  list(APPEND names ${name})
endforeach()
foreach(file IN LISTS PRIVATE_FUNCTIONS)
  file(COPY ${src}/${file} DESTINATION ${stage}/inst/private)
endforeach()
# The HTML pages, where the build wrote them; pkg install puts doc/ beside
# the functions.
if(DOC_DIR AND EXISTS ${DOC_DIR}/index.html)
  file(COPY ${DOC_DIR}/ DESTINATION ${stage}/doc PATTERN figures.stamp EXCLUDE PATTERN gallery.stamp EXCLUDE)
endif()
# "news bloch-toolbox" and "citation bloch-toolbox" print these.
configure_file(${SOURCE_DIR}/NEWS.md ${stage}/NEWS COPYONLY)
set(PACKAGE_YEAR "${PACKAGE_DATE}")
if(PACKAGE_DATE MATCHES "^[0-9][0-9][0-9][0-9]-")
  string(SUBSTRING "${PACKAGE_DATE}" 0 4 PACKAGE_YEAR)
endif()
configure_file(${SOURCE_DIR}/package/CITATION.in ${stage}/CITATION @ONLY)
# The examples, with their private helpers, run from the installed package's
# doc folder, away from the functions, whose folder "pkg test" searches.
file(COPY ${SOURCE_DIR}/examples/ DESTINATION ${stage}/doc/examples)
set(PROJECT_VERSION ${PACKAGE_VERSION})
configure_file(${src}/Contents.m.in ${stage}/inst/Contents.m @ONLY)

# INDEX: the categories and their order come from Contents.m; every
# extension and function must stand in it, and only those are listed.
file(STRINGS ${stage}/inst/Contents.m lines)
set(index "${PACKAGE_NAME} >> Bloch simulation of spin ensembles\n")
set(category "")
set(indexed "")
foreach(line IN LISTS lines)
  if(line MATCHES "^% ([A-Z][A-Za-z ]+)$")
    set(category "${CMAKE_MATCH_1}")
    set(header_written FALSE)
  elseif(line MATCHES "^%   ([A-Za-z0-9_]+) +- " AND CMAKE_MATCH_1 IN_LIST names)
    if(NOT header_written)
      string(APPEND index "${category}\n")
      set(header_written TRUE)
    endif()
    string(APPEND index " ${CMAKE_MATCH_1}\n")
    list(APPEND indexed ${CMAKE_MATCH_1})
  endif()
endforeach()
foreach(name IN LISTS names)
  if(NOT name IN_LIST indexed)
    message(FATAL_ERROR "${name} is not listed in src/Contents.m.in")
  endif()
endforeach()
file(WRITE ${stage}/INDEX "${index}")

file(REMOVE ${OUTPUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${OUTPUT} ${top}
                WORKING_DIRECTORY ${STAGE_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${OUTPUT}")
endif()
