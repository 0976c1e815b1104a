#pragma once

#include <asm/unistd.h>
#include <cstdint>
#include <linux/audit.h>

namespace guessing_game {

// The audit architecture of the system-call interface the game is compiled
// for, which the sandbox requires of every call: a call through another
// interface of the same kernel (i386's int 0x80 on x86-64, arm on arm64)
// numbers its calls differently. x32 shares x86-64's audit architecture and
// tells its calls by a bit of their number (__X32_SYSCALL_BIT), which its
// headers' call numbers carry. Left undefined for any other target, and the
// build then leaves the sandbox out.
#if defined(__x86_64__)
inline constexpr std::uint32_t auditArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
inline constexpr std::uint32_t auditArchitecture = AUDIT_ARCH_I386;
#elif defined(__aarch64__) && defined(__AARCH64EL__) && defined(__LP64__)
inline constexpr std::uint32_t auditArchitecture = AUDIT_ARCH_AARCH64;
#elif defined(__arm__) && defined(__ARMEL__)
inline constexpr std::uint32_t auditArchitecture = AUDIT_ARCH_ARM;
#elif defined(__mips64) && defined(__MIPSEL__) && defined(_ABI64) && _MIPS_SIM == _ABI64
inline constexpr std::uint32_t auditArchitecture = AUDIT_ARCH_MIPSEL64;
#elif defined(__mips__) && defined(__MIPSEL__) && defined(_ABIO32) && _MIPS_SIM == _ABIO32
inline constexpr std::uint32_t auditArchitecture = AUDIT_ARCH_MIPSEL;
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
inline constexpr std::uint32_t auditArchitecture = AUDIT_ARCH_PPC64LE;
#elif defined(__s390x__)
inline constexpr std::uint32_t auditArchitecture = AUDIT_ARCH_S390X;
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr std::uint32_t auditArchitecture = AUDIT_ARCH_RISCV64;
#elif defined(__loongarch__) && __loongarch_grlen == 64
inline constexpr std::uint32_t auditArchitecture = AUDIT_ARCH_LOONGARCH64;
#endif

// The number of the interface's first call: x32's carry __X32_SYSCALL_BIT.
#if defined(__x86_64__) && defined(__ILP32__)
inline constexpr std::uint32_t firstCallNumber = __X32_SYSCALL_BIT;
#else
inline constexpr std::uint32_t firstCallNumber = 0;
#endif

} // namespace guessing_game
