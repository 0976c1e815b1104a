# Every test is registered through these, so that each has the same
# properties: a deadline of its own, which makes one that waits forever fail
# soon, and exit status 77 for a test the machine cannot run, which CTest
# counts as skipped and CI's stages that expect no skip refuse.

# guessing_game_add_test(NAME [CHECKS_REPOSITORY] [COMPARES_EXPECTED] TIMEOUT SECONDS COMMAND PROGRAM [ARGUMENT...])
# CHECKS_REPOSITORY labels a check of the repository's own files and tools
# rather than of the game it builds, which the package build leaves out;
# COMPARES_EXPECTED, one that compares what the build made with its reviewed
# form under tests/expected/, which GUESSING_GAME_UPDATE_EXPECTED=1 ctest -L
# expected rewrites.
function(guessing_game_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 test "CHECKS_REPOSITORY;COMPARES_EXPECTED" TIMEOUT COMMAND)
  if(NOT test_TIMEOUT OR NOT test_COMMAND)
    message(FATAL_ERROR "The test ${name} needs a TIMEOUT and a COMMAND")
  endif()
  add_test(NAME ${name} COMMAND ${test_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${test_TIMEOUT} SKIP_RETURN_CODE 77)
  if(test_CHECKS_REPOSITORY)
    set_property(TEST ${name} APPEND PROPERTY LABELS repository)
  endif()
  if(test_COMPARES_EXPECTED)
    set_property(TEST ${name} APPEND PROPERTY LABELS expected)
  endif()
endfunction()

# guessing_game_add_unit_tests(TARGET TIMEOUT SECONDS [ENVIRONMENT VARIABLE=VALUE...])
# GoogleTest's own skip (GTEST_SKIP) is a skip to CTest too.
function(guessing_game_add_unit_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 unit "" TIMEOUT ENVIRONMENT)
  if(NOT unit_TIMEOUT)
    message(FATAL_ERROR "The unit tests of ${target} need a TIMEOUT")
  endif()
  if(unit_ENVIRONMENT)
    set(environment ENVIRONMENT "${unit_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${unit_TIMEOUT} SKIP_REGULAR_EXPRESSION
                       "\\[  SKIPPED \\]" ${environment})
endfunction()
