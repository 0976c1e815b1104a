# Cross-compiles for armhf with Debian's arm-linux-gnueabihf toolchain, and
# runs what it builds, the tests and the game they start, under
# qemu-arm-static.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(cross_triplet arm-linux-gnueabihf)
# qemu finds the dynamic loader and shared libraries of a dynamic program in
# the cross toolchain: the multiarch C library of every architecture cannot
# always be installed beside the host's.
set(cross_emulator qemu-arm-static -L /usr/arm-linux-gnueabihf)
# Debian's kernel for the architecture, its console, and the machine qemu
# boots it on, for the test that plays the game on that kernel.
set(GUESSING_GAME_KERNEL_PACKAGE linux-image-armmp-lpae:armhf)
set(GUESSING_GAME_KERNEL_CONSOLE ttyAMA0)
set(GUESSING_GAME_SYSTEM_EMULATOR qemu-system-arm -M virt -cpu cortex-a15)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
