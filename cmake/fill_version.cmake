# Writes OUTPUT: INPUT with every "@ZARNEK_VERSION@" replaced by VERSION and nothing else changed.
# Only this one placeholder is filled, so that the page's own text never needs escaping.
file(READ "${INPUT}" text)
string(REPLACE "@ZARNEK_VERSION@" "${VERSION}" text "${text}")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
