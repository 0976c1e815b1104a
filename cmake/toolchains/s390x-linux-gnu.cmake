# s390x, by Debian's s390x-linux-gnu toolchain (see debian-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(cross_triplet s390x-linux-gnu)
set(cross_emulator qemu-s390x-static -L /usr/${cross_triplet})
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
