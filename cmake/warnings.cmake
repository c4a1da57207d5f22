# Warnings for the project's own code; third-party headers come in as system headers.
add_library(zarnek_warnings INTERFACE)
target_compile_options(zarnek_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)
if(ZARNEK_WARNINGS_AS_ERRORS)
  target_compile_options(zarnek_warnings INTERFACE -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports overlapping copies inside its own std::string concatenation when optimising
  # (a known false positive, fixed in GCC 13), in the release builds of both systems.
  target_compile_options(zarnek_warnings INTERFACE -Wno-restrict)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  # GCC warns that ThreadSanitizer does not model atomic_thread_fence, which Asio's fenced blocks
  # use in its own headers; the project's code has no fences of its own.
  target_compile_options(zarnek_warnings INTERFACE -Wno-tsan)
endif()
