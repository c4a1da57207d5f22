# The archive that Windows users download, built with the program
# (`cmake --build --preset windows --target package` builds it alone):
# build/windows/zarnek-launcher-<version>-windows.zip with the program and its README, and
# SHA256SUMS beside it. The archive is packed by the project's own ZIP writer, with its members in
# a fixed order and the commit's time, so that two builds of one commit give the same bytes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(windows_zip ${PROJECT_BINARY_DIR}/zarnek-launcher-${PROJECT_VERSION}-windows.zip)
set(windows_sums ${PROJECT_BINARY_DIR}/SHA256SUMS)
set(windows_readme ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt)
set(zip_writer ${PROJECT_SOURCE_DIR}/tools/windows/build_windows_zip.py)
add_custom_command(
  OUTPUT ${windows_zip} ${windows_sums}
  COMMAND ${Python3_EXECUTABLE} ${zip_writer} ${ZARNEK_SOURCE_DATE_EPOCH} ${windows_zip}
    ${windows_sums} zarnek-launcher.exe=$<TARGET_FILE:zarnek-launcher> README.txt=${windows_readme}
  DEPENDS zarnek-launcher ${windows_readme} ${zip_writer}
    ${PROJECT_SOURCE_DIR}/tools/bundle/zip_archive.py
    ${PROJECT_SOURCE_DIR}/tools/bundle/sha256_sums.py
  COMMENT "Packing zarnek-launcher-${PROJECT_VERSION}-windows.zip and its SHA256SUMS"
  VERBATIM)
# Build folders from before this rule held CPack's files, which make CMake reserve the name.
file(REMOVE ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)
add_custom_target(package ALL DEPENDS ${windows_zip} ${windows_sums})
