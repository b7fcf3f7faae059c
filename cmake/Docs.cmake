# The HTML pages, into build/doc (start page index.html): the guide's task
# pages from docs/guide/*.md and one page per function from its help file,
# rendered by cmark-gfm (tools/doc_pages.py), with helptoc.xml and info.xml
# beside them for MATLAB's help browser. The figures of the guide's
# tutorials come from running the guide's code in Octave, drawn by gnuplot,
# and the gallery's from running the examples. KaTeX (libjs-katex) typesets
# the formulas in the browser and lunr.js (libjs-lunr) searches the pages,
# both copied beside them, so the pages need no network.
# Without cmark-gfm (or Python) the pages are left out, in one line; without
# octave-cli or gnuplot, their figures; without KaTeX the formulas stay TeX
# text, without lunr.js there is no search page (one line each).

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
file(GLOB example_scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.m)

find_path(KATEX_DIR katex.min.js PATHS /usr/share/javascript/katex NO_DEFAULT_PATH)
find_file(LUNR_JS lunr.min.js PATHS /usr/share/javascript/lunr NO_DEFAULT_PATH)
find_program(OCTAVE_CLI octave-cli)
find_program(GNUPLOT gnuplot)
set(page_options "")
if(KATEX_DIR)
  list(APPEND page_options --katex ${KATEX_DIR})
else()
  message(STATUS "KaTeX not found: the pages show formulas as TeX text "
                 "(\"tools/install-deps build\" installs libjs-katex)")
endif()
if(LUNR_JS)
  list(APPEND page_options --lunr ${LUNR_JS})
else()
  message(STATUS "lunr.js not found: the pages have no search "
                 "(\"tools/install-deps build\" installs libjs-lunr)")
endif()
set(TOOLBOX_DOC_FIGURES OFF)
set(gallery_stamp "")
if(MKOCTFILE AND OCTAVE_CLI AND GNUPLOT)
  set(TOOLBOX_DOC_FIGURES ON)
  list(APPEND page_options --gallery)
  set(names "")
  foreach(entry IN LISTS TOOLBOX_EXTENSIONS)
    string(REGEX REPLACE " +" ";" entry "${entry}")
    list(GET entry 0 name)
    list(APPEND names ${name})
  endforeach()
  # The gallery: every example's figures, as make examples draws them (what
  # the examples print is left to make examples).
  add_custom_command(OUTPUT ${TOOLBOX_DOC_DIR}/gallery.stamp
    COMMAND ${OCTAVE_CLI} --no-gui --norc --no-window-system --no-history -q --eval
            "addpath('${TOOLBOX_MEX_DIR}'); addpath('${CMAKE_SOURCE_DIR}/tests/octave'); evalc('run_examples(''${CMAKE_SOURCE_DIR}/examples'', ''${TOOLBOX_DOC_DIR}/gallery'')');"
    COMMAND ${CMAKE_COMMAND} -E touch ${TOOLBOX_DOC_DIR}/gallery.stamp
    DEPENDS ${example_scripts} ${names} ${CMAKE_SOURCE_DIR}/tests/octave/run_examples.m
    COMMENT "Running the examples for the gallery"
    VERBATIM)
  set(gallery_stamp ${TOOLBOX_DOC_DIR}/gallery.stamp)
endif()

add_custom_command(OUTPUT ${TOOLBOX_DOC_DIR}/index.html
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/doc_pages.py ${CMAKE_SOURCE_DIR}
          ${TOOLBOX_DOC_DIR} ${PROJECT_VERSION} ${TOOLBOX_RELEASE_DATE} ${CMARK_GFM}
          --contents ${TOOLBOX_MEX_DIR}/Contents.m ${page_options}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/doc_pages.py ${CMAKE_SOURCE_DIR}/docs/doc.css
          ${CMAKE_SOURCE_DIR}/docs/search.js ${CMAKE_SOURCE_DIR}/docs/math.js
          ${CMAKE_SOURCE_DIR}/src/Contents.m.in ${TOOLBOX_MEX_DIR}/Contents.m ${guide_pages} ${help_files} ${example_scripts}
          ${gallery_stamp}
  COMMENT "Writing the HTML pages into ${TOOLBOX_DOC_DIR}"
  VERBATIM)
set(doc_outputs ${TOOLBOX_DOC_DIR}/index.html)

if(NOT TOOLBOX_DOC_FIGURES)
  message(STATUS "octave-cli or gnuplot not found: the figures of the guide and the gallery are left out "
                 "(\"tools/install-deps demo\" installs them)")
else()
  add_custom_command(OUTPUT ${TOOLBOX_DOC_DIR}/figures.stamp
    COMMAND ${OCTAVE_CLI} --no-gui --norc --no-window-system --no-history -q --eval
            "addpath('${TOOLBOX_MEX_DIR}'); addpath('${CMAKE_SOURCE_DIR}/tests/octave'); run_guide_code('${CMAKE_SOURCE_DIR}/docs/guide', '${TOOLBOX_DOC_DIR}');"
    COMMAND ${CMAKE_COMMAND} -E touch ${TOOLBOX_DOC_DIR}/figures.stamp
    DEPENDS ${guide_pages} ${names} ${help_files} ${CMAKE_SOURCE_DIR}/tests/octave/run_guide_code.m
    COMMENT "Running the guide's code for its figures"
    VERBATIM)
  list(APPEND doc_outputs ${TOOLBOX_DOC_DIR}/figures.stamp ${gallery_stamp})
endif()
add_custom_target(doc_pages ALL DEPENDS ${doc_outputs})
