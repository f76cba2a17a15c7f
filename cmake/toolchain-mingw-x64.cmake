# Cross-compile for 64-bit Windows with mingw-w64 (posix threads).
set(QVL_ARCH x64)
set(QVL_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
