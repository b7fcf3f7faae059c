# The layers run one way: core/ includes only core/, calls/ only calls/ and
# core/, host/ only host/ and core/. A quoted include that climbs into any other folder of src/ fails
# this check, naming the file and the line.
#   cmake -DSOURCE_DIR=<src> -P check_layers.cmake

cmake_minimum_required(VERSION 3.18)

function(check_layer folder allowed)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file ${files})
    get_filename_component(dir ${file} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
      get_filename_component(target ${dir}/${included} ABSOLUTE)
      file(RELATIVE_PATH inside ${SOURCE_DIR} ${target})
      string(REGEX MATCH "^[^/]+" top "${inside}")
      if(NOT top IN_LIST allowed AND EXISTS ${SOURCE_DIR}/${top})
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        message(SEND_ERROR "${shown}: ${line} reaches ${top}/, outside ${allowed}")
      endif()
    endforeach()
  endforeach()
endfunction()

check_layer(core "core")
check_layer(calls "calls;core")
check_layer(host "host;core")
