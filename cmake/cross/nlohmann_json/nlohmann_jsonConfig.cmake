# nlohmann/json for the cross build. The library is header-only, so the Linux package's headers
# serve as they are; but /usr/include must not join the include path (its C and system headers
# would shadow mingw's), so the target points at a folder that holds nothing but nlohmann/.
if(TARGET nlohmann_json::nlohmann_json)
  return()
endif()

set(nlohmann_json_HEADERS "/usr/include/nlohmann")
set(_velmaris_json_root "${CMAKE_BINARY_DIR}/cross-include")
if(NOT EXISTS "${_velmaris_json_root}/nlohmann")
  file(MAKE_DIRECTORY "${_velmaris_json_root}")
  file(CREATE_LINK "${nlohmann_json_HEADERS}" "${_velmaris_json_root}/nlohmann" SYMBOLIC)
endif()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_velmaris_json_root}")
unset(_velmaris_json_root)
