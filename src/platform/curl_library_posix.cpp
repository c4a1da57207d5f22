/*
 * Loads libcurl at run time, binds each function the HTTPS client calls into a CurlLibrary and
 * initialises the library once. The result, a loaded library or the first error, is kept in a
 * function static that every later call shares.
 */
#include "platform/curl_library_posix.h"

#include "platform/shared_library_posix.h"

namespace zarnek::platform {
namespace {

Result<CurlLibrary> load() {
  // libcurl's ABI name has been the same since 2006.
  const Result<SharedLibrary> library = SharedLibrary::open("libcurl.so.4");
  if (!library) return library.error();
  const SharedLibrary& curl = *library;
  CurlLibrary api;
  // Each bind runs only while all earlier ones succeeded, so `bound` ends with the error of the
  // first missing function and later names are not looked up.
  Result<void> bound = curl.bind(api.easy_init, "curl_easy_init");
  if (bound) bound = curl.bind(api.easy_cleanup, "curl_easy_cleanup");
  if (bound) bound = curl.bind(api.easy_setopt, "curl_easy_setopt");
  if (bound) bound = curl.bind(api.easy_getinfo, "curl_easy_getinfo");
  if (bound) bound = curl.bind(api.easy_pause, "curl_easy_pause");
  if (bound) bound = curl.bind(api.easy_strerror, "curl_easy_strerror");
  if (bound) bound = curl.bind(api.multi_init, "curl_multi_init");
  if (bound) bound = curl.bind(api.multi_cleanup, "curl_multi_cleanup");
  if (bound) bound = curl.bind(api.multi_add_handle, "curl_multi_add_handle");
  if (bound) bound = curl.bind(api.multi_remove_handle, "curl_multi_remove_handle");
  if (bound) bound = curl.bind(api.multi_perform, "curl_multi_perform");
  if (bound) bound = curl.bind(api.multi_poll, "curl_multi_poll");
  if (bound) bound = curl.bind(api.multi_info_read, "curl_multi_info_read");
  if (bound) bound = curl.bind(api.multi_strerror, "curl_multi_strerror");
  if (bound) bound = curl.bind(api.slist_append, "curl_slist_append");
  if (bound) bound = curl.bind(api.slist_free_all, "curl_slist_free_all");
  // Needed for this one call only, so it is bound into a local rather than kept in CurlLibrary.
  decltype(&::curl_global_init) globalInit = nullptr;
  if (bound) bound = curl.bind(globalInit, "curl_global_init");
  if (!bound) return bound.error();
  // Reached only when every function was found, so a library that lacks one is never initialised.
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return Error::failure("cannot set up libcurl");
  }
  return api;
}

}  // namespace

const Result<CurlLibrary>& curlLibrary() {
  // A function's static is set up once even when several threads get here together.
  static const Result<CurlLibrary> library = load();
  return library;
}

}  // namespace zarnek::platform
