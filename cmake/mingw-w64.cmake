# Cross-builds Windows console programs with Debian's mingw-w64, in its
# POSIX thread model, which GoogleTest needs for std::mutex. Included by the
# toolchain file of each width, which sets FILESTESTO_MINGW to the
# compilers' prefix. The programs, and the DLL of a shared build, are linked
# with the compiler's runtime inside, so they need no DLLs beside the
# system's own; CTest runs them under Wine. The DLL's functions pass only C
# types, so its copy of the C++ runtime never meets the program's.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${FILESTESTO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FILESTESTO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${FILESTESTO_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FILESTESTO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(WINE_PROGRAM wine)
if(WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${WINE_PROGRAM}")
endif()
