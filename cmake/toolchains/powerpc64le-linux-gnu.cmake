# Cross-compiles for ppc64el with Debian's powerpc64le-linux-gnu toolchain,
# and runs what it builds, the tests and the game they start, under
# qemu-ppc64le-static.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(cross_triplet powerpc64le-linux-gnu)
# qemu finds the dynamic loader and shared libraries of a dynamic program in
# the cross toolchain: the multiarch C library of every architecture cannot
# always be installed beside the host's.
set(cross_emulator qemu-ppc64le-static -L /usr/powerpc64le-linux-gnu)
# Debian's kernel for the architecture, its console, and the machine qemu
# boots it on, for the test that plays the game on that kernel.
set(GUESSING_GAME_KERNEL_PACKAGE linux-image-powerpc64le:ppc64el)
set(GUESSING_GAME_KERNEL_CONSOLE hvc0)
set(GUESSING_GAME_SYSTEM_EMULATOR qemu-system-ppc64 -M pseries -vga none)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
