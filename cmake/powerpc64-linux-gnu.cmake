# 64-bit big-endian POWER Linux with AltiVec (-mcpu=power8), cross-built with
# Clang; tests run under qemu-ppc64.
set(FILESTESTO_TARGET powerpc64-linux-gnu)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
