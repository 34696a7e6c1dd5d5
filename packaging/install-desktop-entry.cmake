# Installs the menu entry with Exec set to the installed command's full path,
# under whatever prefix `cmake --install` was given (DESTDIR stays out of it).
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(command "${prefix}/${veskaro_command}")
# The desktop entry's own quoting, for a prefix with a space or the like:
# inside double quotes ", `, $ and \ take a backslash, and the value's string
# syntax then doubles every backslash again.
string(REPLACE "%" "%%" command "${command}")
if(NOT command MATCHES "^[A-Za-z0-9_./+%-]+$")
  string(REPLACE "\\" "\\\\" command "${command}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\${special}" command "${command}")
  endforeach()
  string(REPLACE "\\" "\\\\" command "${command}")
  set(command "\"${command}\"")
endif()
file(READ "${veskaro_desktop_source}" entry)
string(REGEX MATCH "(^|\n)Exec=[^\n]*" exec_line "${entry}")
string(REPLACE "${exec_line}" "\nExec=${command}" entry "${entry}")
file(WRITE "${veskaro_desktop_staged}" "${entry}")
file(INSTALL DESTINATION "${prefix}/${veskaro_applications_dir}" TYPE FILE
     FILES "${veskaro_desktop_staged}")
