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

# guessing_game_default_by_table(OUT COLUMN PROBE): sets OUT to the target's
# COLUMN of the table, ON or OFF, and stops configure where PROBE, the name
# of a check's result, disagrees with it. Without a row, OUT is the check's.
function(guessing_game_default_by_table out column probe)
  if(${probe})
    set(can ON)
  else()
    set(can OFF)
  endif()
  if(NOT GUESSING_GAME_TARGET_ROW)
    set(${out} ${can} PARENT_SCOPE)
    return()
  endif()
  guessing_game_architecture_field(by_table "${GUESSING_GAME_TARGET_ROW}" ${column})
  if(NOT by_table STREQUAL can)
    message(FATAL_ERROR "The table of architectures gives ${GUESSING_GAME_TARGET_ARCHITECTURE} ${column} ${by_table}, "
                        "but the check ${probe} says ${can}: mend the toolchain, the check or the table "
                        "(${GUESSING_GAME_ARCHITECTURE_TABLE})")
  endif()
  set(${out} ${by_table} PARENT_SCOPE)
endfunction()
