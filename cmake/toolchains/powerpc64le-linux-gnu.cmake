# Cross-compiles for ppc64el with Debian's powerpc64le-linux-gnu toolchain,
# and runs what it builds, the tests and the game they start, under
# qemu-ppc64le-static.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(cross_triplet powerpc64le-linux-gnu)
# qemu finds the dynamic loader and shared libraries of a dynamic program in
# the cross toolchain: the multiarch C library of every architecture cannot
# always be installed beside the host's.
set(cross_emulator qemu-ppc64le-static -L /usr/powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
