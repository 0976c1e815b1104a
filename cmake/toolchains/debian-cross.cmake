# What every cross build with one of Debian's cross toolchains shares. The
# including toolchain file sets CMAKE_SYSTEM_PROCESSOR, cross_triplet (the
# GNU triplet of the compilers), cross_multiarch if the multiarch directory
# is named otherwise, and cross_emulator (qemu's user-mode emulator for the
# architecture, with its arguments) unless the host runs what it builds.
#
# Under the emulator run the tests and the game they start. With -L, qemu
# finds the dynamic loader and shared libraries of a dynamic program in the
# cross toolchain (/usr/TRIPLET): the multiarch C library of every
# architecture cannot always be installed beside the host's.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT DEFINED cross_multiarch)
  set(cross_multiarch ${cross_triplet})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${cross_multiarch})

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

if(DEFINED cross_emulator)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_emulator})
endif()
