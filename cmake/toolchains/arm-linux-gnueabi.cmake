# armel, by Debian's arm-linux-gnueabi toolchain (see debian-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(cross_triplet arm-linux-gnueabi)
set(cross_emulator qemu-arm-static -L /usr/${cross_triplet})
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
