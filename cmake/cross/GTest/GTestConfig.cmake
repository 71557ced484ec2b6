# GoogleTest for the cross build, compiled from Debian's source package (the Linux package's
# libraries are ELF and of no use to mingw). Static, like everything in the Windows build.
if(TARGET GTest::gtest)
  return()
endif()

set(GTest_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources for the cross build")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory("${GTest_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

# googlemock's project names its own targets GTest::gmock*, googletest's does not.
foreach(_velmaris_gtest_target gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${_velmaris_gtest_target})
    add_library(GTest::${_velmaris_gtest_target} ALIAS ${_velmaris_gtest_target})
  endif()
endforeach()
unset(_velmaris_gtest_target)
set(GTest_FOUND TRUE)
