# GUESSING_GAME_TESTS_RUN_HERE: whether the build machine runs the target's
# programs, natively or under the cross build's emulator. A cross build that
# no emulator runs, as x32's, runs them on the build machine's kernel, which
# may lack the target's interface: Debian's kernels serve x32's calls only
# when booted with syscall.x32=y. There the unit and program tests are left
# out, and only the kernel test runs them.
include_guard(GLOBAL)

set(GUESSING_GAME_TESTS_RUN_HERE ON)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/target_runs_here)
  try_compile(probe_built SOURCE_FROM_CONTENT target_runs_here.cpp "int main() { return 0; }" COPY_FILE ${probe})
  if(probe_built)
    execute_process(COMMAND ${probe} RESULT_VARIABLE probe_status OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(NOT probe_built OR NOT probe_status STREQUAL "0")
    set(GUESSING_GAME_TESTS_RUN_HERE OFF)
    message(STATUS "This machine does not run the target's programs (status ${probe_status}): the unit and program "
                   "tests are left out, and only the kernel test runs them")
  endif()
endif()
