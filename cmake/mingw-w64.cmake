# Cross build of the Windows program on Linux with mingw-w64 (Debian's posix-thread flavour,
# which std::thread and std::mutex need). Test executables run under Wine through the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMARIS_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMARIS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMARIS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMARIS_MINGW_TRIPLE}-windres)

# Only the mingw sysroot is searched for headers, libraries and packages: nothing of the Linux
# /usr/include may leak into the cross build. Header-only dependencies are offered through
# cmake/cross/ instead.
set(CMAKE_FIND_ROOT_PATH /usr/${VELMARIS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(nlohmann_json_DIR "${CMAKE_CURRENT_LIST_DIR}/cross/nlohmann_json")
set(GTest_DIR "${CMAKE_CURRENT_LIST_DIR}/cross/GTest")

# Statically linked runtime (libstdc++, libgcc, winpthread): no executable needs a mingw DLL
# beside it. (-municode, for wmain/wWinMain entries, is set per target: GoogleTest's main is
# a plain main.)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows executables run through Wine with a prefix private to this build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run;${CMAKE_BINARY_DIR}/wineprefix")
