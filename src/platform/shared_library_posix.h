#pragma once

#include <dlfcn.h>

#include <string>

#include "util/error.h"

namespace zarnek::platform {

// A system library loaded while the program runs, for the heavy ones that only some actions need
// (libcurl brings some thirty libraries with it): linked in, they would be loaded and relocated at
// every start, several times the cost of everything else before the page is served. Loaded once
// and kept for the life of the process.
class SharedLibrary {
 public:
  // Loads the library by its ABI name (e.g. "libcurl.so.4"), as the dynamic linker would.
  static Result<SharedLibrary> open(const char* soname) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return Error::failure(lastError(soname));
    return SharedLibrary(handle);
  }

  // Sets `function` to the library's function of that name; its type comes from the library's
  // own header (`decltype(&curl_easy_init)`), so calls are checked as if it were linked.
  template <typename Function>
  [[nodiscard]] Result<void> bind(Function*& function, const char* name) const {
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) return Error::failure(lastError(name));
    function = reinterpret_cast<Function*>(address);
    return {};
  }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}

  static std::string lastError(const char* what) {
    const char* text = ::dlerror();
    return text != nullptr ? std::string(text) : std::string("cannot load ") + what;
  }

  void* handle_;  // never null: a library that fails to load makes no object
};

}  // namespace zarnek::platform
