#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace zarnek {

// Horizon's JSON replies about game versions, read the way the profile replies are: keys match
// without regard to ASCII letter case, the last of repeated keys counts, null leaves a field as
// it was, a value of another type is an error, unknown keys are ignored. A reply of null is an
// object without keys. Error texts are the bare decoder messages.

// The reply of "versions --installed": its `Installed` list, empty when absent or null.
Result<std::vector<std::string>> decodeInstalledVersions(std::string_view reply);

// The reply of "install".
struct InstallReply {
  std::string Installed;  // the version now installed
  bool Prepared = false;  // whether it is already prepared

  friend bool operator==(const InstallReply&, const InstallReply&) = default;
};

Result<InstallReply> decodeInstallReply(std::string_view reply);

}  // namespace zarnek
