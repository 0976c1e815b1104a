# i386, by Debian's i686-linux-gnu toolchain (see debian-cross.cmake), with
# the target's libraries where multiarch installs them (libgtest-dev:i386
# and the like). An x86-64 kernel runs what it builds directly, so the tests
# need no emulator and the sandbox is enforced.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(cross_triplet i686-linux-gnu)
set(cross_multiarch i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
