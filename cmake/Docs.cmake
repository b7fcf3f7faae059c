# The HTML pages, into build/doc (start page index.html): the guide's task
# pages from docs/guide/*.md and one page per function from its help file,
# rendered by cmark-gfm (tools/doc_pages.py), with helptoc.xml and info.xml
# beside them for MATLAB's help browser. The figures of the guide's
# tutorials come from running the guide's code in Octave, drawn by gnuplot.
# Without cmark-gfm (or Python) the pages are left out, in one line; without
# octave-cli or gnuplot, their figures.

set(TOOLBOX_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
set(TOOLBOX_DOC_ENABLED OFF)
find_program(CMARK_GFM cmark-gfm)
find_package(Python3 QUIET COMPONENTS Interpreter)
if(NOT CMARK_GFM OR NOT Python3_Interpreter_FOUND)
  message(STATUS "cmark-gfm or Python 3 not found: the HTML pages are left out "
                 "(\"tools/install-deps build\" installs them)")
  return()
endif()
set(TOOLBOX_DOC_ENABLED ON)

file(GLOB guide_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/guide/*.md)
file(GLOB help_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*/*.m)
add_custom_command(OUTPUT ${TOOLBOX_DOC_DIR}/index.html
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/doc_pages.py ${CMAKE_SOURCE_DIR}
          ${TOOLBOX_DOC_DIR} ${PROJECT_VERSION} ${TOOLBOX_RELEASE_DATE} ${CMARK_GFM}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/doc_pages.py ${CMAKE_SOURCE_DIR}/docs/doc.css
          ${CMAKE_SOURCE_DIR}/src/Contents.m.in ${guide_pages} ${help_files}
  COMMENT "Writing the HTML pages into ${TOOLBOX_DOC_DIR}"
  VERBATIM)
set(doc_outputs ${TOOLBOX_DOC_DIR}/index.html)

find_program(OCTAVE_CLI octave-cli)
find_program(GNUPLOT gnuplot)
if(NOT MKOCTFILE OR NOT OCTAVE_CLI OR NOT GNUPLOT)
  message(STATUS "octave-cli or gnuplot not found: the figures of the guide are left out "
                 "(\"tools/install-deps demo\" installs them)")
else()
  set(names "")
  foreach(entry IN LISTS TOOLBOX_EXTENSIONS)
    string(REGEX REPLACE " +" ";" entry "${entry}")
    list(GET entry 0 name)
    list(APPEND names ${name})
  endforeach()
  add_custom_command(OUTPUT ${TOOLBOX_DOC_DIR}/figures.stamp
    COMMAND ${OCTAVE_CLI} --no-gui --norc --no-window-system --no-history -q --eval
            "addpath('${TOOLBOX_MEX_DIR}'); addpath('${CMAKE_SOURCE_DIR}/tests/octave'); run_guide_code('${CMAKE_SOURCE_DIR}/docs/guide', '${TOOLBOX_DOC_DIR}');"
    COMMAND ${CMAKE_COMMAND} -E touch ${TOOLBOX_DOC_DIR}/figures.stamp
    DEPENDS ${guide_pages} ${names} ${help_files} ${CMAKE_SOURCE_DIR}/tests/octave/run_guide_code.m
    COMMENT "Running the guide's code for its figures"
    VERBATIM)
  list(APPEND doc_outputs ${TOOLBOX_DOC_DIR}/figures.stamp)
endif()
add_custom_target(doc_pages ALL DEPENDS ${doc_outputs})
