# Writes OUTPUT: the table of embedded entries (see src/content/embedded_files.h).
# Inputs: NAMES and PATHS (parallel lists), FOLDERS.
set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS NAMES)
  list(GET PATHS ${index} path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  # A trailing zero keeps an empty file a valid array; it is not part of the entry's bytes.
  string(APPEND arrays "constexpr char file${index}[] = {${bytes}'\\0'};\n")
  string(APPEND entries "    {\"${name}\", std::string_view(file${index}, ${size}), false},\n")
  math(EXPR index "${index} + 1")
endforeach()
foreach(folder IN LISTS FOLDERS)
  string(APPEND entries "    {\"${folder}\", {}, true},\n")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated at build time from the carried files; do not edit.
#include \"content/embedded_files.h\"

namespace zarnek {
namespace {
${arrays}
constexpr EmbeddedEntry entries[] = {
${entries}};
}  // namespace

std::span<const EmbeddedEntry> embeddedEntries() { return entries; }

}  // namespace zarnek
")
# Rewriting only on change keeps the program from relinking needlessly.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
