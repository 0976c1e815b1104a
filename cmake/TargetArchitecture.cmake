# The target's row of the table of architectures (cmake/architectures.json),
# found by the multiarch directory of its libraries, which the cross
# toolchain file sets from the row and a native compiler reports:
# GUESSING_GAME_TARGET_ROW (as JSON) and GUESSING_GAME_TARGET_ARCHITECTURE
# (its Debian name), both empty for a target the table does not know.
include_guard(GLOBAL)
include(ArchitectureTable)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GUESSING_GAME_ARCHITECTURE_TABLE})
guessing_game_architecture_row(GUESSING_GAME_TARGET_ROW multiarch "${CMAKE_LIBRARY_ARCHITECTURE}")
set(GUESSING_GAME_TARGET_ARCHITECTURE "")
if(GUESSING_GAME_TARGET_ROW)
  guessing_game_architecture_field(GUESSING_GAME_TARGET_ARCHITECTURE "${GUESSING_GAME_TARGET_ROW}" debian)
  message(STATUS "The target is ${GUESSING_GAME_TARGET_ARCHITECTURE}, as the table of architectures has it")
else()
  message(STATUS "The table of architectures has no row for the target (${CMAKE_LIBRARY_ARCHITECTURE}): "
                 "its linking and sandbox go by what the toolchain can build")
endif()

option(GUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS
       "Hold the build to the table of architectures: a check that disagrees with the target's row stops configure, \
and the architecture test holds the game to the row"
       OFF)

# guessing_game_decide(OPTION COLUMN PROBE REASON DOC): sets OPTION, ON or
# OFF, for the rest of configure. Given on the command line, it is what the
# build does, whatever the table says; where PROBE, the name of a check's
# result, says the build cannot do it, configure stops and gives REASON.
# Left empty, it is what PROBE says: the toolchain and the headers of the
# release at hand know better than the table. Where the target's COLUMN
# says otherwise, configure warns and names the row to mend, or stops under
# GUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS.
function(guessing_game_decide option column probe reason doc)
  set(${option} "" CACHE STRING "${doc}: ON, OFF, or empty for what the toolchain can, as the table expects")
  set_property(CACHE ${option} PROPERTY STRINGS "" ON OFF)
  if(${probe})
    set(can ON)
  else()
    set(can OFF)
  endif()
  if(NOT ${option} STREQUAL "")
    if(${option})
      set(asked ON)
    else()
      set(asked OFF)
    endif()
    if(asked AND NOT can)
      message(FATAL_ERROR "${option} is ON, but ${reason} (${probe}): set it OFF or leave it empty")
    endif()
    set(${option} ${asked} PARENT_SCOPE)
    return()
  endif()
  set(${option} ${can} PARENT_SCOPE)
  if(NOT GUESSING_GAME_TARGET_ROW)
    return()
  endif()
  guessing_game_architecture_field(by_table "${GUESSING_GAME_TARGET_ROW}" ${column})
  if(by_table STREQUAL can)
    return()
  endif()
  if(GUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS)
    set(severity FATAL_ERROR)
    set(outcome "this build holds it to the table (GUESSING_GAME_CHECK_ARCHITECTURE_DEFAULTS)")
  else()
    set(severity WARNING)
    set(outcome "${option} is ${can}, as the check says")
  endif()
  message(${severity} "The row of ${GUESSING_GAME_TARGET_ARCHITECTURE} in ${GUESSING_GAME_ARCHITECTURE_TABLE} gives "
                      "${column} ${by_table}, but the check ${probe} says ${can}: ${outcome}. Mend the row of "
                      "${GUESSING_GAME_TARGET_ARCHITECTURE}, or the toolchain or the check")
endfunction()
