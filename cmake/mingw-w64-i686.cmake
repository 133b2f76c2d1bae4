# 32-bit Windows (package g++-mingw-w64-i686); see mingw-w64.cmake.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(FILESTESTO_MINGW i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
