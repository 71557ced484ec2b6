# The WebView2 SDK for the Windows build: restored from its NuGet package at configure time into
# the build tree. Gives the target `velmaris_webview2` (the SDK header) and the variable
# VELMARIS_WEBVIEW2_LOADER_DLL (WebView2Loader.dll, shipped beside the program).
include_guard(GLOBAL)

set(_wv2_project "${CMAKE_CURRENT_LIST_DIR}/webview2/webview2.csproj")
file(STRINGS "${_wv2_project}" _wv2_line REGEX "Microsoft.Web.WebView2\" Version=")
string(REGEX REPLACE ".*Version=\"([^\"]+)\".*" "\\1" VELMARIS_WEBVIEW2_VERSION "${_wv2_line}")

set(_wv2_work "${CMAKE_BINARY_DIR}/webview2")
set(_wv2_package "${_wv2_work}/packages/microsoft.web.webview2/${VELMARIS_WEBVIEW2_VERSION}")
set(_wv2_header "${_wv2_package}/build/native/include/WebView2.h")
# Cached so that every directory (the program's too) sees it.
set(VELMARIS_WEBVIEW2_LOADER_DLL "${_wv2_package}/build/native/x64/WebView2Loader.dll"
    CACHE INTERNAL "WebView2Loader.dll of the restored SDK")

if(NOT EXISTS "${_wv2_header}" OR NOT EXISTS "${VELMARIS_WEBVIEW2_LOADER_DLL}")
  find_program(VELMARIS_DOTNET dotnet)
  if(NOT VELMARIS_DOTNET)
    message(FATAL_ERROR "The Windows build needs `dotnet` to restore the WebView2 SDK package")
  endif()
  # A copy of the project in the build tree, so restore's obj/ never lands in the sources.
  configure_file("${_wv2_project}" "${_wv2_work}/webview2.csproj" COPYONLY)
  message(STATUS "Restoring Microsoft.Web.WebView2 ${VELMARIS_WEBVIEW2_VERSION}")
  execute_process(
    COMMAND "${VELMARIS_DOTNET}" restore "${_wv2_work}/webview2.csproj"
            --packages "${_wv2_work}/packages"
    WORKING_DIRECTORY "${_wv2_work}"
    RESULT_VARIABLE _wv2_result
    OUTPUT_VARIABLE _wv2_output
    ERROR_VARIABLE _wv2_output)
  if(NOT _wv2_result EQUAL 0 OR NOT EXISTS "${_wv2_header}")
    message(FATAL_ERROR "dotnet restore of Microsoft.Web.WebView2 failed:\n${_wv2_output}")
  endif()
endif()

# WebView2.h is written for MSVC: it includes "EventToken.h", which mingw spells eventtoken.h.
set(_wv2_compat "${_wv2_work}/compat")
file(WRITE "${_wv2_compat}/EventToken.h.new" "#pragma once\n#include <eventtoken.h>\n")
configure_file("${_wv2_compat}/EventToken.h.new" "${_wv2_compat}/EventToken.h" COPYONLY)

add_library(velmaris_webview2 INTERFACE)
# SYSTEM: the MIDL-generated header is not ours to keep warning-free (MSVC pragmas and all).
target_include_directories(velmaris_webview2 SYSTEM INTERFACE
  "${_wv2_package}/build/native/include" "${_wv2_compat}")
