# Cross-compiles for s390x with Debian's s390x-linux-gnu toolchain, and runs
# what it builds, the tests and the game they start, under
# qemu-s390x-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(cross_triplet s390x-linux-gnu)
# qemu finds the dynamic loader and shared libraries of a dynamic program in
# the cross toolchain: the multiarch C library of every architecture cannot
# always be installed beside the host's.
set(cross_emulator qemu-s390x-static -L /usr/s390x-linux-gnu)
# Debian's kernel for the architecture, its console, and the machine qemu
# boots it on, for the test that plays the game on that kernel.
set(GUESSING_GAME_KERNEL_PACKAGE linux-image-s390x:s390x)
set(GUESSING_GAME_KERNEL_CONSOLE ttysclp0)
set(GUESSING_GAME_SYSTEM_EMULATOR qemu-system-s390x -M s390-ccw-virtio)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
