# Cross-compiles for i386 with Debian's i686-linux-gnu toolchain, finding the
# target's libraries where multiarch installs them (dpkg --add-architecture
# i386, then libgtest-dev:i386 and the like). An x86-64 kernel runs what it
# builds directly, so the tests need no emulator and the sandbox is enforced.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# Target libraries come from the multiarch directories under /usr, never the
# host's; programs such as Python come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
