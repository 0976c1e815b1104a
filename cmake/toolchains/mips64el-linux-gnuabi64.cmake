# Cross-compiles for mips64el with Debian's mips64el-linux-gnuabi64
# toolchain, and runs what it builds, the tests and the game they start,
# under qemu-mips64el-static.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(cross_triplet mips64el-linux-gnuabi64)
# qemu finds the dynamic loader and shared libraries of a dynamic program in
# the cross toolchain: the multiarch C library of every architecture cannot
# always be installed beside the host's.
set(cross_emulator qemu-mips64el-static -L /usr/mips64el-linux-gnuabi64)
# Debian's kernel for the architecture, its console, and the machine qemu
# boots it on, for the test that plays the game on that kernel.
set(GUESSING_GAME_KERNEL_PACKAGE linux-image-5kc-malta:mips64el)
set(GUESSING_GAME_KERNEL_CONSOLE ttyS0)
set(GUESSING_GAME_SYSTEM_EMULATOR qemu-system-mips64el -M malta -cpu 5KEc -vga none)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
