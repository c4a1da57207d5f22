# Warnings for the project's own code; third-party headers come in as system headers.
add_library(zarnek_warnings INTERFACE)
target_compile_options(zarnek_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)
if(ZARNEK_WARNINGS_AS_ERRORS)
  target_compile_options(zarnek_warnings INTERFACE -Werror)
endif()
