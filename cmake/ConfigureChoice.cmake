# guessing_game_note_choice(OPTION LEFT_TO_CONFIGURE): sets OPTION_ASKED in the
# caller to whether OPTION holds what was asked for (as by the sanitize preset
# or Debian's package) rather than what configure chose, unasked, in this or
# an earlier run; the tests hold configure's choices to what the architecture
# must have.
function(guessing_game_note_choice option left_to_configure)
  if(left_to_configure)
    set(${option}_CHOSEN "${${option}}" CACHE INTERNAL "What configure chose for ${option}, unasked")
  endif()
  if(DEFINED CACHE{${option}_CHOSEN} AND ${option} STREQUAL ${option}_CHOSEN)
    set(${option}_ASKED FALSE PARENT_SCOPE)
  else()
    set(${option}_ASKED TRUE PARENT_SCOPE)
  endif()
endfunction()
