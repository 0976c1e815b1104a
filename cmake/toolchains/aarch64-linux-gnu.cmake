# Cross-compiles for arm64 with Debian's aarch64-linux-gnu toolchain, and
# runs what it builds, the tests and the game they start, under
# qemu-aarch64-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(cross_triplet aarch64-linux-gnu)
# The dynamic loader and shared libraries of a dynamic program come from the
# multiarch C library (libc6:arm64): with the cross toolchain's older one,
# a test that starts a thread spins under qemu.
set(cross_emulator qemu-aarch64-static)
# Debian's kernel for the architecture, its console, and the machine qemu
# boots it on, for the test that plays the game on that kernel.
set(GUESSING_GAME_KERNEL_PACKAGE linux-image-arm64:arm64)
set(GUESSING_GAME_KERNEL_CONSOLE ttyAMA0)
set(GUESSING_GAME_SYSTEM_EMULATOR qemu-system-aarch64 -M virt -cpu cortex-a57)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
