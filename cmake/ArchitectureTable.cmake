# Reads cmake/architectures.json, the table of the architectures the game is
# built and tested for (HACKING.md describes its columns). Included by the
# build and by the cross toolchain file, which has no project yet.
include_guard(GLOBAL)

# Another file serves to try a changed row without changing the project's.
set(GUESSING_GAME_ARCHITECTURE_TABLE ${CMAKE_CURRENT_LIST_DIR}/architectures.json
    CACHE FILEPATH "The table of architectures that configure reads")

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

# guessing_game_architecture_field(OUT ROW KEY...): sets OUT to the field at
# KEY... of ROW: a string, ON or OFF for a boolean, a list for an array, and
# nothing for null.
function(guessing_game_architecture_field out row)
  string(JSON type TYPE "${row}" ${ARGN})
  if(type STREQUAL "NULL")
    set(value "")
  elseif(type STREQUAL "ARRAY")
    set(value "")
    string(JSON count LENGTH "${row}" ${ARGN})
    if(count GREATER 0)
      math(EXPR last "${count} - 1")
      foreach(index RANGE ${last})
        string(JSON item GET "${row}" ${ARGN} ${index})
        list(APPEND value "${item}")
      endforeach()
    endif()
  else()
    string(JSON value GET "${row}" ${ARGN})
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
