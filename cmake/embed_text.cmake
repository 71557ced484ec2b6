# Text files compiled into the program (page scripts), as a constant in a generated header.
#
# velmaris_embed_text(TARGET <target> INPUT <file> HEADER <relative header path>
#                     NAMESPACE <c++ namespace> NAME <constant>)
# writes ${PROJECT_BINARY_DIR}/generated/<HEADER> holding the text, compacted as below,
#   inline constexpr std::string_view <NAME> = R"...";
# and puts ${PROJECT_BINARY_DIR}/generated on the target's include path. The header is written
# at configure time; a change of the input file re-runs the configuration.
function(velmaris_embed_text)
  cmake_parse_arguments(arg "" "TARGET;INPUT;HEADER;NAMESPACE;NAME" "" ${ARGN})
  get_filename_component(input "${arg_INPUT}" ABSOLUTE)
  file(READ "${input}" text)
  # Page scripts run in every document, so they go in without comment lines and indentation
  # (the line breaks stay, so that a statement ends where it ended). A script must therefore not
  # hold a string or template spanning lines.
  string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" text "\n${text}")
  string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
  string(REGEX REPLACE "\n\n+" "\n" text "${text}")
  string(REGEX REPLACE "^\n" "" text "${text}")
  set(delimiter "velmaris_embed")
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} contains the raw-string delimiter )${delimiter}\"")
  endif()
  set(header "${PROJECT_BINARY_DIR}/generated/${arg_HEADER}")
  set(content "// Generated from ${input}; do not edit.\n#pragma once\n\n#include <string_view>\n\n")
  string(APPEND content "namespace ${arg_NAMESPACE} {\n\ninline constexpr std::string_view ${arg_NAME} = R\"${delimiter}(")
  string(APPEND content "${text})${delimiter}\";\n\n}  // namespace ${arg_NAMESPACE}\n")
  # Rewritten only on change, so that a re-configuration does not rebuild its readers.
  set(old "")
  if(EXISTS "${header}")
    file(READ "${header}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${header}" "${content}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
  target_include_directories(${arg_TARGET} PUBLIC "${PROJECT_BINARY_DIR}/generated")
endfunction()
