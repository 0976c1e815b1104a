# ppc64el, by Debian's powerpc64le-linux-gnu toolchain (see debian-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(cross_triplet powerpc64le-linux-gnu)
set(cross_emulator qemu-ppc64le-static -L /usr/${cross_triplet})
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
