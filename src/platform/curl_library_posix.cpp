#include "platform/curl_library_posix.h"

#include "platform/shared_library_posix.h"

namespace zarnek::platform {
namespace {

Result<CurlLibrary> load() {
  // libcurl's ABI name has been the same since 2006.
  const Result<SharedLibrary> library = SharedLibrary::open("libcurl.so.4");
  if (library.error) return Result<CurlLibrary>::failed(library.error);
  const SharedLibrary& curl = library.value;
  CurlLibrary api;
  Error error = curl.bind(api.easy_init, "curl_easy_init");
  if (!error) error = curl.bind(api.easy_cleanup, "curl_easy_cleanup");
  if (!error) error = curl.bind(api.easy_setopt, "curl_easy_setopt");
  if (!error) error = curl.bind(api.easy_getinfo, "curl_easy_getinfo");
  if (!error) error = curl.bind(api.easy_pause, "curl_easy_pause");
  if (!error) error = curl.bind(api.easy_strerror, "curl_easy_strerror");
  if (!error) error = curl.bind(api.multi_init, "curl_multi_init");
  if (!error) error = curl.bind(api.multi_cleanup, "curl_multi_cleanup");
  if (!error) error = curl.bind(api.multi_add_handle, "curl_multi_add_handle");
  if (!error) error = curl.bind(api.multi_remove_handle, "curl_multi_remove_handle");
  if (!error) error = curl.bind(api.multi_perform, "curl_multi_perform");
  if (!error) error = curl.bind(api.multi_poll, "curl_multi_poll");
  if (!error) error = curl.bind(api.multi_info_read, "curl_multi_info_read");
  if (!error) error = curl.bind(api.multi_strerror, "curl_multi_strerror");
  if (!error) error = curl.bind(api.slist_append, "curl_slist_append");
  if (!error) error = curl.bind(api.slist_free_all, "curl_slist_free_all");
  decltype(&::curl_global_init) globalInit = nullptr;
  if (!error) error = curl.bind(globalInit, "curl_global_init");
  if (error) return Result<CurlLibrary>::failed(error);
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return Result<CurlLibrary>::failed("cannot set up libcurl");
  }
  return Result<CurlLibrary>::ok(api);
}

}  // namespace

const Result<CurlLibrary>& curlLibrary() {
  // A function's static is set up once even when several threads get here together.
  static const Result<CurlLibrary> library = load();
  return library;
}

}  // namespace zarnek::platform
