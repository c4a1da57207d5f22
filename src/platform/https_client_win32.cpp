// The HTTPS client on WinHTTP in its synchronous mode. WinHTTP's own redirect handling and cookie
// store are switched off: redirects are followed here, so that the redirect hook sees every hop
// and only the headers the hook leaves are sent (no Referer is ever added). One deadline covers
// the whole download; every blocking WinHTTP step gets the time that is left as its timeout.
//
// With `trustedAuthorities` set, WinHTTP is told to accept an issuer it does not know during the
// handshake (the host name and the dates are still checked by it), and the server's chain is then
// verified here against those authorities alone, before the response head is read.

#include <windows.h>
// wincrypt.h and winhttp.h need the types of windows.h first.
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/https_client.h"
#include "platform/utf16_win32.h"

namespace zarnek::platform {
namespace {

using Clock = std::chrono::steady_clock;

bool isRedirectStatus(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Error winHttpError(std::string_view step) {
  const DWORD code = GetLastError();
  if (code == ERROR_WINHTTP_TIMEOUT) {
    return Error::failure("the time limit for the download has passed");
  }
  return Error::failure(std::string(step) + " failed: error " + std::to_string(code));
}

// A WinHTTP handle, closed with the object.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HINTERNET handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_ = nullptr;
};

// The authorities of a PEM file as an in-memory certificate store; null when the file cannot be
// read or holds no certificate.
HCERTSTORE loadAuthorities(const std::string& pemFile) {
  std::ifstream in(std::filesystem::path(toUtf16(pemFile)), std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream read;
  read << in.rdbuf();
  const std::string pem = read.str();
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  if (store == nullptr) return nullptr;
  static constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view end = "-----END CERTIFICATE-----";
  int added = 0;
  for (std::size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at)) {
    const std::size_t stop = pem.find(end, at);
    if (stop == std::string::npos) break;
    const std::string block = pem.substr(at, stop + end.size() - at);
    DWORD size = 0;
    if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                             CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      std::string der(size, '\0');
      if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                               CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                               &size, nullptr, nullptr) &&
          CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                           reinterpret_cast<const BYTE*>(der.data()), size,
                                           CERT_STORE_ADD_ALWAYS, nullptr)) {
        ++added;
      }
    }
    at = stop;
  }
  if (added == 0) {
    CertCloseStore(store, 0);
    return nullptr;
  }
  return store;
}

// Whether `server` chains up to one of `authorities` and is valid for `host` as a TLS server
// certificate. The chain is built with the authorities as its only roots where the system allows
// that (Wine's chain engine ignores hExclusiveRoot and still looks in the system's roots), so the
// decision rests on the chain's own top: it must be one of the authorities, whoever else would
// trust it, and nothing but an unknown root may be wrong with the chain.
Error verifyAgainst(HCERTSTORE authorities, PCCERT_CONTEXT server, const std::wstring& host) {
  const Error untrusted = Error::failure("the server's certificate is not trusted");
  CERT_CHAIN_ENGINE_CONFIG config{};
  // The Windows 7 form of the structure, which ends before dwExclusiveFlags: every system since
  // takes it, and Wine takes no longer one.
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
  config.hExclusiveRoot = authorities;
  HCERTCHAINENGINE engine = nullptr;
  if (!CertCreateCertificateChainEngine(&config, &engine)) {
    return Error::failure("cannot set up the certificate check");
  }
  // The certificates the server sent and the authorities, for the chain to be built from.
  HCERTSTORE candidates = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
  if (candidates == nullptr) {
    CertFreeCertificateChainEngine(engine);
    return Error::failure("cannot set up the certificate check");
  }
  CertAddStoreToCollection(candidates, server->hCertStore, 0, 0);
  CertAddStoreToCollection(candidates, authorities, 0, 0);

  LPSTR serverUsage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
  parameters.RequestedUsage.Usage.rgpszUsageIdentifier = serverUsage;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  bool trusted =
      CertGetCertificateChain(engine, server, nullptr, candidates, &parameters, 0, nullptr, &chain);
  if (trusted) {
    trusted = chain->cChain == 1 && chain->rgpChain[0]->cElement > 0 &&
              (chain->TrustStatus.dwErrorStatus & ~DWORD{CERT_TRUST_IS_UNTRUSTED_ROOT}) == 0;
    if (trusted) {
      const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
      const PCCERT_CONTEXT top = simple->rgpElement[simple->cElement - 1]->pCertContext;
      const PCCERT_CONTEXT known = CertFindCertificateInStore(authorities, X509_ASN_ENCODING, 0,
                                                              CERT_FIND_EXISTING, top, nullptr);
      trusted = known != nullptr;
      if (known != nullptr) CertFreeCertificateContext(known);
    }
    if (trusted) {
      // Name, usage and dates, with the root already judged above.
      std::wstring name = host;
      SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
      ssl.cbSize = sizeof ssl;
      ssl.dwAuthType = AUTHTYPE_SERVER;
      ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
      ssl.pwszServerName = name.data();
      CERT_CHAIN_POLICY_PARA policy{};
      policy.cbSize = sizeof policy;
      policy.pvExtraPolicyPara = &ssl;
      CERT_CHAIN_POLICY_STATUS status{};
      status.cbSize = sizeof status;
      trusted = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
                status.dwError == 0;
    }
    CertFreeCertificateChain(chain);
  }
  CertCloseStore(candidates, 0);
  CertFreeCertificateChainEngine(engine);
  if (!trusted) return untrusted;
  return {};
}

// What WinHTTP needs of a URL: host, port and the path with its query; the fragment stays
// behind. Only "https" is spoken.
struct Target {
  std::wstring host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTPS_PORT;
  std::wstring pathAndQuery;
};

Result<Target> targetOf(const std::string& url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return Result<Target>::failed("the URL cannot be read");
  if (parsed->scheme_id() != boost::urls::scheme::https) {
    return Result<Target>::failed("only https URLs are fetched");
  }
  Target target;
  target.host = toUtf16(std::string(parsed->host_address()));
  if (target.host.empty()) return Result<Target>::failed("the URL has no host");
  if (parsed->has_port()) {
    if (parsed->port_number() == 0) return Result<Target>::failed("the URL's port is not valid");
    target.port = parsed->port_number();
  }
  std::string path(parsed->encoded_path());
  if (path.empty()) path = "/";
  if (parsed->has_query()) path += "?" + std::string(parsed->encoded_query());
  target.pathAndQuery = toUtf16(path);
  return Result<Target>::ok(std::move(target));
}

}  // namespace

// One request and its response on WinHTTP handles of its own, closed with the object.
class HttpsResponse::Transfer {
 public:
  explicit Transfer(Clock::time_point deadline) : deadline_(deadline) {}
  ~Transfer() {
    // Handles go child first.
    request_ = Handle();
    connection_ = Handle();
    session_ = Handle();
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Sends the request and waits for the response head.
  Error exchange(const HttpsRequest& request, HCERTSTORE authorities) {
    const Result<Target> target = targetOf(request.url);
    if (target.error) return target.error;
    session_ = Handle(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) return winHttpError("WinHttpOpen");
    if (Error error = limitTime(session_.get())) return error;
    connection_ =
        Handle(WinHttpConnect(session_.get(), target.value.host.c_str(), target.value.port, 0));
    if (!connection_) return winHttpError("WinHttpConnect");
    request_ = Handle(
        WinHttpOpenRequest(connection_.get(), L"GET", target.value.pathAndQuery.c_str(), nullptr,
                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    if (!request_) return winHttpError("WinHttpOpenRequest");
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled,
                          sizeof disabled)) {
      return winHttpError("WinHttpSetOption");
    }
    if (authorities != nullptr) {
      DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
      if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags)) {
        return winHttpError("WinHttpSetOption");
      }
    }
    std::wstring headers;
    for (const HttpHeader& header : request.headers) {
      headers += toUtf16(header.name + ": " + header.value + "\r\n");
    }
    if (Error error = limitTime(request_.get())) return error;
    if (!WinHttpSendRequest(request_.get(),
                            headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
      return winHttpError("WinHttpSendRequest");
    }
    if (authorities != nullptr) {
      if (Error error = checkServer(authorities, target.value.host)) return error;
    }
    if (Error error = limitTime(request_.get())) return error;
    if (!WinHttpReceiveResponse(request_.get(), nullptr)) {
      return winHttpError("WinHttpReceiveResponse");
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return winHttpError("WinHttpQueryHeaders");
    }
    status_ = status;
    location_ = textHeader(WINHTTP_QUERY_LOCATION).value_or("");
    return {};
  }

  Result<std::string> readBody(std::size_t limit) {
    std::string bytes;
    while (bytes.size() < limit && !ended_) {
      if (Error error = limitTime(request_.get())) return Result<std::string>::failed(error);
      const std::size_t wanted = std::min<std::size_t>(limit - bytes.size(), 64 * 1024);
      const std::size_t had = bytes.size();
      bytes.resize(had + wanted);
      DWORD read = 0;
      if (!WinHttpReadData(request_.get(), bytes.data() + had, static_cast<DWORD>(wanted), &read)) {
        return Result<std::string>::failed(winHttpError("WinHttpReadData"));
      }
      bytes.resize(had + read);
      received_ += read;
      if (read == 0) {
        ended_ = true;
        // WinHTTP reports a connection that the server closes in the middle of the body as the
        // body's normal end; only the announced length tells the two apart.
        const std::optional<std::int64_t> announced = announcedLength();
        if (announced && static_cast<std::uint64_t>(*announced) > received_) {
          return Result<std::string>::failed(
              "the connection closed before the announced length had arrived");
        }
      }
    }
    return Result<std::string>::ok(std::move(bytes));
  }

  int status() const { return static_cast<int>(status_); }
  bool isRedirect() const { return isRedirectStatus(status_) && !location_.empty(); }

  // Any number of digits is a length: one beyond 64 bits counts as the largest, which is longer
  // than any file, rather than as no length at all.
  std::optional<std::int64_t> announcedLength() const {
    const auto text = textHeader(WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text || text->empty()) return std::nullopt;
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    std::int64_t length = 0;
    for (const char c : *text) {
      if (c < '0' || c > '9') return std::nullopt;
      const int digit = c - '0';
      length = length > (largest - digit) / 10 ? largest : length * 10 + digit;
    }
    return length;
  }

  // Where the redirect leads, resolved against `requestUrl` without its fragment; empty when
  // the Location cannot be read.
  std::string redirectTarget(const std::string& requestUrl) const {
    const auto base = boost::urls::parse_uri(requestUrl);
    const auto reference = boost::urls::parse_uri_reference(location_);
    if (!base || !reference) return {};
    boost::urls::url target;
    if (!boost::urls::resolve(*base, *reference, target)) return {};
    target.remove_fragment();
    return std::string(target.buffer());
  }

 private:
  // Gives every wait of WinHTTP on `handle` the time that is left of the download.
  Error limitTime(HINTERNET handle) const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) return Error::failure("the time limit for the download has passed");
    const int milliseconds = static_cast<int>(std::min<long long>(left.count(), 0x7fffffff));
    if (!WinHttpSetTimeouts(handle, milliseconds, milliseconds, milliseconds, milliseconds)) {
      return winHttpError("WinHttpSetTimeouts");
    }
    if (handle == request_.get()) {
      DWORD wait = static_cast<DWORD>(milliseconds);
      WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait);
    }
    return {};
  }

  Error checkServer(HCERTSTORE authorities, const std::wstring& host) const {
    PCCERT_CONTEXT server = nullptr;
    DWORD size = sizeof server;
    if (!WinHttpQueryOption(request_.get(), WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) ||
        server == nullptr) {
      return winHttpError("WinHttpQueryOption");
    }
    Error verdict = verifyAgainst(authorities, server, host);
    CertFreeCertificateContext(server);
    return verdict;
  }

  std::optional<std::string> textHeader(DWORD which) const {
    DWORD size = 0;
    WinHttpQueryHeaders(request_.get(), which, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request_.get(), which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(),
                             &size, WINHTTP_NO_HEADER_INDEX)) {
      return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    return toUtf8(text);
  }

  Clock::time_point deadline_;
  Handle session_;
  Handle connection_;
  Handle request_;
  DWORD status_ = 0;
  std::string location_;
  std::uint64_t received_ = 0;  // bytes of the body read so far
  bool ended_ = false;
};

HttpsResponse::HttpsResponse() = default;
HttpsResponse::HttpsResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpsResponse::HttpsResponse(HttpsResponse&&) noexcept = default;
HttpsResponse& HttpsResponse::operator=(HttpsResponse&&) noexcept = default;
HttpsResponse::~HttpsResponse() = default;

int HttpsResponse::status() const {
  return transfer_ ? transfer_->status() : 0;
}

std::optional<std::int64_t> HttpsResponse::announcedLength() const {
  return transfer_ ? transfer_->announcedLength() : std::nullopt;
}

Result<std::string> HttpsResponse::readBody(std::size_t limit) {
  if (!transfer_) return Result<std::string>::ok({});
  return transfer_->readBody(limit);
}

HttpsClient::HttpsClient(HttpsClientSettings settings) : settings_(std::move(settings)) {}

Result<HttpsResponse> HttpsClient::get(const std::string& url) const {
  using Got = Result<HttpsResponse>;
  const Clock::time_point deadline = Clock::now() + settings_.timeLimit;
  HCERTSTORE authorities = nullptr;
  if (!settings_.trustedAuthorities.empty()) {
    authorities = loadAuthorities(settings_.trustedAuthorities);
    if (authorities == nullptr) {
      return Got::failed("cannot read the certificate authorities in " +
                         settings_.trustedAuthorities);
    }
  }
  struct StoreCloser {
    HCERTSTORE store;
    ~StoreCloser() {
      if (store != nullptr) CertCloseStore(store, 0);
    }
  } closer{authorities};

  std::vector<HttpsRequest> sent;
  HttpsRequest request{url, {}};
  while (true) {
    auto transfer = std::make_unique<HttpsResponse::Transfer>(deadline);
    sent.push_back(request);
    if (Error error = transfer->exchange(request, authorities)) return Got::failed(error);
    if (!transfer->isRedirect()) return Got::ok(HttpsResponse(std::move(transfer)));

    HttpsRequest next{transfer->redirectTarget(request.url), request.headers};
    if (next.url.empty()) return Got::failed("the redirect target cannot be read");
    if (settings_.onRedirect && settings_.onRedirect(next, sent) == RedirectAction::stop) {
      return Got::ok(HttpsResponse(std::move(transfer)));
    }
    request = std::move(next);
  }
}

}  // namespace zarnek::platform
