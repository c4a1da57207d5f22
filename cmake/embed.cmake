# zarnek_embed(OUTPUT <file.cpp> FOLDERS <folder>... FILES <name> <path> [<name> <path>]...)
#
# Generates a C++ source that carries the given files inside the program, so that the executable
# stands alone. The generator is a CMake script, which runs the same way for native and cross
# builds.
function(zarnek_embed)
  cmake_parse_arguments(EMBED "" "OUTPUT" "FOLDERS;FILES" ${ARGN})
  set(names)
  set(paths)
  set(items ${EMBED_FILES})
  while(items)
    list(POP_FRONT items name path)
    list(APPEND names ${name})
    list(APPEND paths ${path})
  endwhile()
  add_custom_command(
    OUTPUT ${EMBED_OUTPUT}
    COMMAND ${CMAKE_COMMAND}
      "-DOUTPUT=${EMBED_OUTPUT}"
      "-DNAMES=${names}"
      "-DPATHS=${paths}"
      "-DFOLDERS=${EMBED_FOLDERS}"
      -P ${PROJECT_SOURCE_DIR}/cmake/embed_generate.cmake
    DEPENDS ${paths} ${PROJECT_SOURCE_DIR}/cmake/embed_generate.cmake
    COMMENT "Embedding ${names}"
    VERBATIM)
endfunction()
