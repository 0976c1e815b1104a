# GUESSING_GAME_STATIC: whether the game is linked as a static
# position-independent executable. Unless set, as the table of architectures
# says for the target; for a target it lacks, wherever the toolchain can link
# one. Debian's C library lacks rcrt1.o, the start file of a static PIE, on
# some architectures, where the game is linked as a dynamic PIE.
include(CheckCXXSourceCompiles)
include(TargetArchitecture)

set(CMAKE_REQUIRED_FLAGS -fPIE)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
check_cxx_source_compiles(
  [[#include <string>
    int main(int argc, char**) { return static_cast<int>(std::to_string(argc).size()) - 1; }]]
  GUESSING_GAME_CAN_LINK_STATIC_PIE)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
# alpha's gcc links with -static-pie as though it were not given, a dynamic
# executable: without the C library's rcrt1.o no static PIE is linked.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=rcrt1.o OUTPUT_VARIABLE static_pie_start_file
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${static_pie_start_file}")
  set(GUESSING_GAME_CAN_LINK_STATIC_PIE OFF)
endif()

guessing_game_default_by_table(static_default static GUESSING_GAME_CAN_LINK_STATIC_PIE)
option(GUESSING_GAME_STATIC "Link the game statically, as a static position-independent executable" ${static_default})
if(NOT GUESSING_GAME_CAN_LINK_STATIC_PIE)
  if(GUESSING_GAME_STATIC)
    message(FATAL_ERROR "GUESSING_GAME_STATIC is ON, but the toolchain cannot link a static PIE "
                        "(GUESSING_GAME_CAN_LINK_STATIC_PIE): set it OFF or leave it unset")
  endif()
  message(STATUS "The toolchain cannot link a static PIE: the game is linked as a dynamic PIE")
endif()
