# guessing_game_desktop_exec(VARIABLE ARGUMENT...)
# Sets VARIABLE to a desktop entry's Exec value that runs the command
# ARGUMENT..., written by the Desktop Entry Specification's rules so that
# any argument, an install prefix's path among them, reaches the command as
# it is: quoted where it holds a reserved character, with ", `, $ and \
# escaped inside the quotes, % doubled, and then the escapes of a string
# value. The arguments are read one by one and never held in a list, which
# would split those that hold a semicolon.
function(guessing_game_desktop_exec variable)
  set(exec)
  math(EXPR last "${ARGC} - 1")
  foreach(index RANGE 1 ${last})
    set(word "${ARGV${index}}")
    if(word STREQUAL "" OR word MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
      string(REPLACE "\\" "\\\\" word "${word}")
      string(REPLACE "\"" "\\\"" word "${word}")
      string(REPLACE "`" "\\`" word "${word}")
      string(REPLACE "$" "\\$" word "${word}")
      set(word "\"${word}\"")
    endif()
    string(REPLACE "%" "%%" word "${word}")
    string(REPLACE "\\" "\\\\" word "${word}")
    string(REPLACE "\n" "\\n" word "${word}")
    string(REPLACE "\t" "\\t" word "${word}")
    string(REPLACE "\r" "\\r" word "${word}")
    string(APPEND exec " ${word}")
  endforeach()
  string(SUBSTRING "${exec}" 1 -1 exec)
  set(${variable} "${exec}" PARENT_SCOPE)
endfunction()
