# mips64el, by Debian's mips64el-linux-gnuabi64 toolchain (see debian-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(cross_triplet mips64el-linux-gnuabi64)
set(cross_emulator qemu-mips64el-static -L /usr/${cross_triplet})
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
