#pragma once

#include <string_view>
#include <vector>

#include "horizon/instance.h"
#include "util/error.h"

namespace zarnek {

// Horizon's JSON replies about profiles. Keys match the record's fields without regard to ASCII
// letter case, and where a key appears more than once the last one counts. Text fields take a
// string; null leaves the field as it was and any other type is an error. `Java` keeps the exact
// source text of its value, "null" included. Unknown keys are ignored. Error texts are the bare
// decoder messages; callers add their own prefix.

// A list of records; a reply of null is an empty list.
Result<std::vector<Instance>> decodeInstanceList(std::string_view reply);

// One record laid over `record`: keys absent from the reply leave their fields as they were.
// On error `record` is unchanged.
[[nodiscard]] Result<void> decodeInstanceInto(std::string_view reply, Instance& record);

}  // namespace zarnek
