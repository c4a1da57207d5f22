#pragma once

#include <string>

namespace zarnek {

// One Horizon profile as Horizon reports it. `Java` holds the raw text of whatever JSON value
// stood under that key (empty when the key was absent).
struct Instance {
  std::string ID;
  std::string Name;
  std::string Home;
  std::string Kind;
  std::string Version;
  std::string Java;

  friend bool operator==(const Instance&, const Instance&) = default;
};

}  // namespace zarnek
