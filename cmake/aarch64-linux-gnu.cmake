# 64-bit ARM Linux (NEON), cross-built with Clang; tests run under qemu-aarch64.
set(FILESTESTO_TARGET aarch64-linux-gnu)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
