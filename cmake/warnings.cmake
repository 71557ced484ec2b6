# Warnings for every target of the project; -Werror only where asked (CI).
add_library(velmaris_warnings INTERFACE)
target_compile_options(velmaris_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(VELMARIS_WERROR)
  target_compile_options(velmaris_warnings INTERFACE -Werror)
endif()
