# The resources of zarnek-launcher.exe (zarnek-launcher.rc.in): its manifest, its version
# information from the project's version, and its icon, drawn at build time from
# content/windows/zarnek-launcher.ico.grid like the pack's textures. They are compiled by
# mingw-w64's windres into an object of their own, which the program links.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(resources ${PROJECT_SOURCE_DIR}/packaging/windows)
set(ZARNEK_ICON_FILE ${CMAKE_CURRENT_BINARY_DIR}/zarnek-launcher.ico)
set(ZARNEK_MANIFEST_FILE ${resources}/zarnek-launcher.manifest)
set(icon_grid ${PROJECT_SOURCE_DIR}/content/windows/zarnek-launcher.ico.grid)
file(GLOB icon_tools CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/windows/*.py
  ${PROJECT_SOURCE_DIR}/tools/bundle/*.py)
add_custom_command(
  OUTPUT ${ZARNEK_ICON_FILE}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/windows/build_icon.py ${icon_grid}
    ${ZARNEK_ICON_FILE}
  DEPENDS ${icon_grid} ${icon_tools}
  COMMENT "Drawing the program's icon"
  VERBATIM)

set(resource_script ${CMAKE_CURRENT_BINARY_DIR}/zarnek-launcher.rc)
configure_file(${resources}/zarnek-launcher.rc.in ${resource_script} @ONLY)
set_source_files_properties(${resource_script} PROPERTIES
  OBJECT_DEPENDS "${ZARNEK_ICON_FILE};${ZARNEK_MANIFEST_FILE}")
# Without the project's warning options, which are the C++ compiler's.
add_library(zarnek_resources OBJECT ${resource_script})
