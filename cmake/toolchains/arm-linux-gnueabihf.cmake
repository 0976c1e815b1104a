# Cross-compiles for armhf with Debian's arm-linux-gnueabihf toolchain, and
# runs what it builds, the tests and the game they start, under
# qemu-arm-static.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(cross_triplet arm-linux-gnueabihf)
# qemu finds the dynamic loader and shared libraries of a dynamic program in
# the cross toolchain: the multiarch C library of every architecture cannot
# always be installed beside the host's.
set(cross_emulator qemu-arm-static -L /usr/arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
