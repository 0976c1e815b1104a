# guessing_game_hardening: the hardening Debian builds its packages with, for
# the targets that link it.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

# Whether the compiler has a stack protector: alpha's refuses the flag, and
# hppa's takes it and protects nothing (dpkg-buildflags gives neither one).
set(CMAKE_REQUIRED_FLAGS -fstack-protector-strong -Werror)
check_cxx_source_compiles(
  [[#ifndef __SSP_STRONG__
    #error no stack protector
    #endif
    int main() { return 0; }]]
  GUESSING_GAME_HAS_STACK_PROTECTOR)
unset(CMAKE_REQUIRED_FLAGS)

# Debian's package build has these from dpkg-buildflags already, in
# CXXFLAGS, CPPFLAGS and LDFLAGS: debian/rules turns them off here, so that
# its compiler's command lines give each once.
option(GUESSING_GAME_HARDENING
       "Add the hardening dpkg-buildflags gives: stack protector, format checks, fortified sources, full RELRO" ON)

add_library(guessing_game_hardening INTERFACE)
if(GUESSING_GAME_HARDENING)
  target_compile_options(guessing_game_hardening INTERFACE -Wformat -Werror=format-security)
  if(GUESSING_GAME_HAS_STACK_PROTECTOR)
    target_compile_options(guessing_game_hardening INTERFACE -fstack-protector-strong)
  endif()
  # Fortified sources need the optimiser, and would hide the C library's
  # calls from AddressSanitizer.
  if(NOT GUESSING_GAME_SANITIZE)
    target_compile_definitions(guessing_game_hardening
                               INTERFACE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
  target_link_options(guessing_game_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()

# Debian 12's dpkg-buildflags gives none of these, so the package build
# keeps them. Each architecture has its own control-flow protection, as
# Debian 13's dpkg-buildflags gives it on amd64 and arm64; the test
# hardening holds the game to it, and to what dpkg-buildflags gives.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(control_flow_protection -mbranch-protection=standard)
else()
  set(control_flow_protection -fcf-protection)
endif()
# A compiler that takes a flag only to warn that it does nothing there, as
# hppa's does of stack clash protection on a stack that grows upwards, does
# not have it.
set(CMAKE_REQUIRED_FLAGS -Werror)
foreach(flag IN ITEMS -fstack-clash-protection ${control_flow_protection})
  string(MAKE_C_IDENTIFIER "HAVE${flag}" have_flag)
  check_cxx_compiler_flag(${flag} ${have_flag})
  if(${have_flag})
    target_compile_options(guessing_game_hardening INTERFACE ${flag})
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
# The C library's start files for mips64el ask for an executable stack,
# which the kernel's floating-point emulation needed before Linux 4.8; every
# other architecture's stack is not executable anyway.
target_link_options(guessing_game_hardening INTERFACE LINKER:-z,noexecstack)
