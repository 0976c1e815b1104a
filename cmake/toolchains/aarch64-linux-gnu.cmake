# arm64, by Debian's aarch64-linux-gnu toolchain (see debian-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(cross_triplet aarch64-linux-gnu)
# No -L: a dynamic program takes its loader and libraries from the multiarch
# C library (libc6:arm64), since with the cross toolchain's older one a test
# that starts a thread spins under qemu.
set(cross_emulator qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
