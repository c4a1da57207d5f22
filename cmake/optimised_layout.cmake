# Optimised builds leave out the code that nothing calls and pack their relocations. The program
# starts by mapping and relocating itself, and every page it does not touch is a page fault
# saved, which on a virtual machine costs more than most of what start-up does.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The resource compiler of the Windows build takes none of these.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections;-fdata-sections>")
  add_link_options(-Wl,--gc-sections)
  if(NOT WIN32)
    add_link_options(-Wl,-z,pack-relative-relocs)
  endif()
endif()
