# GUESSING_GAME_STATIC: whether the game is linked as a static
# position-independent executable. Unless set, wherever the toolchain can
# link one, as the table of architectures expects for the target (see
# guessing_game_decide). Debian's C library lacks rcrt1.o, the start file of
# a static PIE, on some architectures, where the game is linked as a dynamic
# PIE.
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

guessing_game_decide(
  GUESSING_GAME_STATIC static GUESSING_GAME_CAN_LINK_STATIC_PIE
  "the toolchain cannot link a static PIE: its C library has no rcrt1.o, the start file of one"
  "Link the game statically, as a static position-independent executable")
if(NOT GUESSING_GAME_CAN_LINK_STATIC_PIE)
  message(STATUS "The toolchain cannot link a static PIE: the game is linked as a dynamic PIE")
endif()
