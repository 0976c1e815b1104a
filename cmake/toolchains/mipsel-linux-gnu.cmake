# mipsel (o32), by Debian's mipsel-linux-gnu toolchain (see debian-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR mips)
set(cross_triplet mipsel-linux-gnu)
set(cross_emulator qemu-mipsel-static -L /usr/${cross_triplet})
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
