# Two builds of the same commit give the same bytes, wherever the checkout lies and whenever the
# build runs, so that anyone can rebuild a published program and compare it with the download.
#
# Paths in the program (the names that error locations and assertions carry) are written relative
# to the checkout and to the build folder; the Windows linker writes no time into the PE header;
# the archives take their members in a fixed order with fixed times. The one time that the
# outputs carry, the entry times of the Windows zip, is the commit's (SOURCE_DATE_EPOCH when it is
# set, as the reproducible-builds convention has it).
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  # Debug builds keep whole paths, for the debugger to find the sources by.
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
    # Checked first, since the build folder may lie inside the checkout.
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/>")
endif()
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ZARNEK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  set(ZARNEK_SOURCE_DATE_EPOCH "")
  if(GIT_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE ZARNEK_SOURCE_DATE_EPOCH
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    # A new commit or checkout moves HEAD, whose log then grows: configure again to take its time.
    execute_process(
      COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path logs/HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE head_log
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    if(head_log AND EXISTS "${head_log}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
    endif()
  endif()
endif()
if(NOT ZARNEK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  # Not a git checkout: the earliest time that a zip archive can hold.
  set(ZARNEK_SOURCE_DATE_EPOCH 315532800)
endif()
