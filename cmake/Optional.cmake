# toolbox_optional_package(<switch> <package> <what> <parts> <command>):
# finds <package> as the switch asks (AUTO, ON or OFF) and sets <switch>_ENABLED
# in the caller's scope; AUTO without the package prints one line naming the
# parts left out and the command that installs what they need.
macro(toolbox_optional_package switch package what parts command)
  set(${switch}_ENABLED OFF)
  string(TOUPPER "${${switch}}" _mode)
  if(_mode STREQUAL "ON")
    find_package(${package} REQUIRED)
    set(${switch}_ENABLED ON)
  elseif(NOT _mode STREQUAL "OFF")
    find_package(${package} QUIET)
    if(${package}_FOUND)
      set(${switch}_ENABLED ON)
    else()
      message(STATUS "${what} not found: ${parts} left out (\"${command}\" installs it)")
    endif()
  endif()
endmacro()
