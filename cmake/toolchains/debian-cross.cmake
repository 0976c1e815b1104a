# A cross build with Debian's cross toolchain for the architecture that
# GUESSING_GAME_ARCHITECTURE names by its Debian name (the cross presets set
# it), as its row of cmake/architectures.json describes it: the GNU triplet
# of the compilers, the multiarch directory of its libraries, and qemu's
# user-mode emulator unless the host runs what it builds (i386 on x86-64).
#
# Under the emulator run the tests and the game they start. Where the row's
# runtime_libraries is "cross-toolchain", qemu gets -L /usr/TRIPLET and finds
# the dynamic loader and shared libraries of a dynamic program in the cross
# toolchain: the multiarch C library of every architecture cannot always be
# installed beside the host's. Where it is "multiarch" (arm64), a dynamic
# program takes them from the multiarch C library (libc6:ARCH), since with
# the cross toolchain's older one a test that starts a thread spins under
# qemu.
include(${CMAKE_CURRENT_LIST_DIR}/../ArchitectureTable.cmake)

# try_compile reads this file again, in a project of its own.
foreach(variable IN ITEMS GUESSING_GAME_ARCHITECTURE GUESSING_GAME_ARCHITECTURE_TABLE)
  if(NOT variable IN_LIST CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)
    list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ${variable})
  endif()
endforeach()
guessing_game_architecture_row(cross_row debian "${GUESSING_GAME_ARCHITECTURE}")
if(NOT cross_row)
  message(FATAL_ERROR "GUESSING_GAME_ARCHITECTURE is '${GUESSING_GAME_ARCHITECTURE}': set it to a Debian architecture "
                      "of ${GUESSING_GAME_ARCHITECTURE_TABLE}")
endif()
guessing_game_architecture_field(cross_triplet "${cross_row}" triplet)
guessing_game_architecture_field(cross_emulator "${cross_row}" emulator)
guessing_game_architecture_field(cross_runtime_libraries "${cross_row}" runtime_libraries)

set(CMAKE_SYSTEM_NAME Linux)
guessing_game_architecture_field(CMAKE_SYSTEM_PROCESSOR "${cross_row}" processor)
guessing_game_architecture_field(CMAKE_LIBRARY_ARCHITECTURE "${cross_row}" multiarch)

set(CMAKE_C_COMPILER ${cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triplet}-g++)

# Target libraries come from the cross toolchain and the multiarch
# directories under /usr (libgtest-dev:ARCH and the like), never the host's;
# programs such as Python come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

if(cross_emulator AND cross_runtime_libraries STREQUAL "cross-toolchain")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_emulator} -L /usr/${cross_triplet})
elseif(cross_emulator)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_emulator})
endif()
