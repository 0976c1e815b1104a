# Reads cmake/architectures.json, the table of the architectures the game is
# built and tested for (HACKING.md describes its columns). Included by the
# build and by the cross toolchain file, which has no project yet.
include_guard(GLOBAL)

# Another file serves to try a changed row without changing the project's.
set(GUESSING_GAME_ARCHITECTURE_TABLE ${CMAKE_CURRENT_LIST_DIR}/architectures.json
    CACHE FILEPATH "The table of architectures that configure reads")

# The Debian release of the machine, whose toolchain builds: a row's
# on_release gives the fields in which a release differs from the row.
cmake_host_system_information(RESULT GUESSING_GAME_DEBIAN_RELEASE QUERY DISTRIB_VERSION_CODENAME)

# guessing_game_architecture_row(OUT COLUMN VALUE): sets OUT to the row, as
# JSON, whose COLUMN holds VALUE, as the machine's release has it, or to
# nothing where no row does.
function(guessing_game_architecture_row out column value)
  file(READ ${GUESSING_GAME_ARCHITECTURE_TABLE} table)
  string(JSON count LENGTH "${table}" architectures)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON candidate GET "${table}" architectures ${index} ${column})
    if(candidate STREQUAL value)
      string(JSON row GET "${table}" architectures ${index})
      string(JSON override ERROR_VARIABLE not_on_release GET "${row}" on_release "${GUESSING_GAME_DEBIAN_RELEASE}")
      if(not_on_release STREQUAL "NOTFOUND")
        guessing_game_json_merged(row "${row}" "${override}")
      endif()
      string(JSON row ERROR_VARIABLE no_release_differs REMOVE "${row}" on_release)
      set(${out} "${row}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# guessing_game_json_merged(OUT VALUE OVERRIDE): sets OUT to the JSON object
# VALUE with what the object OVERRIDE gives in its place, object by object.
function(guessing_game_json_merged out value override)
  string(JSON count LENGTH "${override}")
  if(count EQUAL 0)
    set(${out} "${value}" PARENT_SCOPE)
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON key MEMBER "${override}" ${index})
    string(JSON given_type TYPE "${override}" "${key}")
    string(JSON given GET "${override}" "${key}")
    string(JSON own_type ERROR_VARIABLE not_own TYPE "${value}" "${key}")
    if(given_type STREQUAL "OBJECT" AND own_type STREQUAL "OBJECT")
      string(JSON own GET "${value}" "${key}")
      guessing_game_json_merged(given "${own}" "${given}")
    elseif(given_type STREQUAL "STRING")
      string(REPLACE "\\" "\\\\" given "${given}")
      string(REPLACE "\"" "\\\"" given "${given}")
      set(given "\"${given}\"")
    elseif(given_type STREQUAL "BOOLEAN")
      if(given)
        set(given true)
      else()
        set(given false)
      endif()
    elseif(given_type STREQUAL "NULL")
      set(given null)
    endif()
    string(JSON value SET "${value}" "${key}" "${given}")
  endforeach()
  set(${out} "${value}" PARENT_SCOPE)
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
