# Cross-builds for another processor's Linux with Clang and Debian's cross
# packages (libc6-dev-ARCH-cross, libstdc++-12-dev-ARCH-cross, binutils-TRIPLE),
# run under qemu-user. Included by the toolchain file of each target, which
# sets FILESTESTO_TARGET:
#   aarch64-linux-gnu.cmake    (NEON)
#   powerpc64-linux-gnu.cmake  (big-endian; -mcpu=power8, for AltiVec)
# Debian's g++-TRIPLE cross compilers are not used: installing one removes
# gcc-multilib, which the 32-bit build needs.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${FILESTESTO_TARGET}")
# The processor as qemu names it.
set(filesTesto_qemu "${CMAKE_SYSTEM_PROCESSOR}")
if(filesTesto_qemu STREQUAL "powerpc64")
  set(filesTesto_qemu ppc64)
  set(filesTesto_cpu -mcpu=power8)
endif()

# Clang, or the one named on the command line (clang-14, say).
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER clang)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER clang++)
endif()
set(CMAKE_C_COMPILER_TARGET "${FILESTESTO_TARGET}")
set(CMAKE_CXX_COMPILER_TARGET "${FILESTESTO_TARGET}")
set(CMAKE_C_FLAGS_INIT "${filesTesto_cpu}")
set(CMAKE_CXX_FLAGS_INIT "${filesTesto_cpu}")
# The cross packages' linker, which Clang finds by the target's name.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=bfd")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=bfd")

set(CMAKE_FIND_ROOT_PATH "/usr/${FILESTESTO_TARGET}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR "qemu-${filesTesto_qemu};-L;/usr/${FILESTESTO_TARGET}")
