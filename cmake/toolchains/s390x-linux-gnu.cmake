# Cross-compiles for s390x with Debian's s390x-linux-gnu toolchain, and runs
# what it builds, the tests and the game they start, under
# qemu-s390x-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(cross_triplet s390x-linux-gnu)
# qemu finds the dynamic loader and shared libraries of a dynamic program in
# the cross toolchain: the multiarch C library of every architecture cannot
# always be installed beside the host's.
set(cross_emulator qemu-s390x-static -L /usr/s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
