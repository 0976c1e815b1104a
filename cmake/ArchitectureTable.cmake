# Reads cmake/architectures.json, the table of the architectures the game is
# built and tested for (HACKING.md describes its columns). Included by the
# build and by the cross toolchain file, which has no project yet.
include_guard(GLOBAL)

set(GUESSING_GAME_ARCHITECTURE_TABLE ${CMAKE_CURRENT_LIST_DIR}/architectures.json)

# guessing_game_architecture_row(OUT COLUMN VALUE): sets OUT to the row, as
# JSON, whose COLUMN holds VALUE, or to nothing where no row does.
function(guessing_game_architecture_row out column value)
  file(READ ${GUESSING_GAME_ARCHITECTURE_TABLE} table)
  string(JSON count LENGTH "${table}" architectures)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON candidate GET "${table}" architectures ${index} ${column})
    if(candidate STREQUAL value)
      string(JSON row GET "${table}" architectures ${index})
      set(${out} "${row}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The Debian release of the machine, whose toolchain builds: a row's
# on_release gives the fields in which a release differs from the row.
cmake_host_system_information(RESULT GUESSING_GAME_DEBIAN_RELEASE QUERY DISTRIB_VERSION_CODENAME)

# guessing_game_architecture_field(OUT ROW KEY...): sets OUT to the field at
# KEY... of ROW, as the machine's release has it: a string, ON or OFF for a
# boolean, a list for an array, and nothing for null.
function(guessing_game_architecture_field out row)
  set(at ${ARGN})
  string(JSON type ERROR_VARIABLE not_on_release TYPE "${row}" on_release "${GUESSING_GAME_DEBIAN_RELEASE}" ${ARGN})
  if(not_on_release STREQUAL "NOTFOUND")
    set(at on_release "${GUESSING_GAME_DEBIAN_RELEASE}" ${ARGN})
  else()
    string(JSON type TYPE "${row}" ${at})
  endif()
  if(type STREQUAL "NULL")
    set(value "")
  elseif(type STREQUAL "ARRAY")
    set(value "")
    string(JSON count LENGTH "${row}" ${at})
    if(count GREATER 0)
      math(EXPR last "${count} - 1")
      foreach(index RANGE ${last})
        string(JSON item GET "${row}" ${at} ${index})
        list(APPEND value "${item}")
      endforeach()
    endif()
  else()
    string(JSON value GET "${row}" ${at})
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
