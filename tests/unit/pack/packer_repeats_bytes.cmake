# Runs the packer once more, into a folder of its own, and compares its output with the files
# that the build packed and the program carries: the same sources must give the same bytes,
# or an installed pack file would differ from a later build's copy.
# Inputs: PYTHON, SOURCE_DIR, VERSION (the project's), BUNDLE (the build's own output), OUTPUT (a
# scratch folder).
file(REMOVE_RECURSE "${OUTPUT}")
execute_process(
  COMMAND "${PYTHON}" "${SOURCE_DIR}/tools/bundle/build_bundle.py" "${SOURCE_DIR}/content/pack"
    "${OUTPUT}" "${VERSION}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the packer failed: ${status}")
endif()
foreach(name checksums.json SHA256SUMS zarnek.hmod zarnek-orders.zip)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${BUNDLE}/${name}" "${OUTPUT}/${name}"
    RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${name} differs from the build's own")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUTPUT}")
