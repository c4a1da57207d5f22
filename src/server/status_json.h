#pragma once

#include <string>
#include <string_view>

namespace zarnek {

// The body of the status reply: {"playing":true|false,"result":"..."} and a line break.
// Besides JSON's own escapes, "<", ">", "&", U+2028 and U+2029 are escaped so that the text is
// safe to embed anywhere in a page, and bytes that are not valid UTF-8 become \ufffd.
std::string encodeStatus(bool playing, std::string_view result);

}  // namespace zarnek
