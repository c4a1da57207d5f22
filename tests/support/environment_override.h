#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/program_search.h"

namespace zarnek::testing {

// Sets or unsets variables of this process's environment and puts the old values back at the end.
class EnvironmentOverride {
 public:
  EnvironmentOverride() = default;
  // Sets (or, with nullopt, unsets) one variable.
  EnvironmentOverride(const std::string& name, const std::optional<std::string>& value) {
    set(name, value);
  }
  ~EnvironmentOverride() {
    for (const auto& [name, value] : saved_) apply(name, value);
  }
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) saved_[name] = platform::environmentVariable(name);
    apply(name, value);
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // Names and values are UTF-8; the wide calls take them in UTF-16.
    const auto wide = [](const std::string& text) {
      return std::filesystem::path(std::u8string(text.begin(), text.end()));
    };
    SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
#else
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
#endif
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace zarnek::testing
