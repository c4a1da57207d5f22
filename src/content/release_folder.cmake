# The release server's folder: the pack files as the launcher asks for them, under the pack's
# version, with their SHA256SUMS, ready to be uploaded to the folder that the release base URL
# names. Only changed files are copied, so an upload tool that goes by time stamps sends only what
# is new.
set(release_folder ${PROJECT_BINARY_DIR}/release/${PROJECT_VERSION})
set(release_files ${release_folder}/zarnek.hmod ${release_folder}/zarnek-orders.zip
  ${release_folder}/SHA256SUMS)
set(release_stamp ${CMAKE_CURRENT_BINARY_DIR}/release-folder.stamp)
add_custom_command(
  OUTPUT ${release_stamp}
  BYPRODUCTS ${release_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${release_folder}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${bundle}/zarnek.hmod ${bundle}/zarnek-orders.zip
    ${bundle}/SHA256SUMS ${release_folder}
  COMMAND ${CMAKE_COMMAND} -E touch ${release_stamp}
  DEPENDS ${bundle}/zarnek.hmod ${bundle}/zarnek-orders.zip ${bundle}/SHA256SUMS
  COMMENT "Laying out the release folder ${release_folder}"
  VERBATIM)
add_custom_target(release-folder ALL DEPENDS ${release_stamp})
# The packer's rule belongs to this folder's targets too; one of them runs it first, so that a
# generator that gives each target its own copy of the rule never runs it twice at once.
add_dependencies(release-folder zarnek_content)
