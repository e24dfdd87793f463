// The HTTP client of the online library: an abstract context, and the one
// implementation over libcurl's multi interface on a worker thread of its
// own ("CURLHTTP"). Callers hand over a request and two callbacks; exactly
// one callback later runs on the caller's dispatcher thread.
//
// Transport rules no setting relaxes: only "https" is spoken, for the
// request and for every redirect; the server certificate and host name are
// always verified; at most kHTTPMaxRedirects redirects are followed, and
// none to another host or port.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "tkonline/core/dresult.h"
#include "tkonline/http/httpfuture.h"
#include "tkonline/http/httptypes.h"

namespace tk::http {

enum HTTPContextCode : int32_t {
    kHTTPNoEasyHandle = -991,
    kHTTPNotRunning = -992,
    kHTTPCallbacksNotBound = -996,
};

// Reply caps: every later reader of a reply relies on them.
inline constexpr uint32_t kHTTPMaxBodyBytes = 4096;
inline constexpr uint64_t kHTTPMaxHeaderBytes = 1024;
inline constexpr double kHTTPMaxDeclaredLength = 1024.0;
inline constexpr long kHTTPMaxRedirects = 3;

// One response header line as libcurl hands it over (CR LF included):
// "Name: value" is stored with the spaces after the colon and every CR LF
// pair taken out; a line without a colon (the status line, the blank line)
// is not a header; a colon followed by nothing or only spaces is refused,
// and so is a line longer than the header budget.
enum class HeaderLine : uint8_t { Stored, NotAHeader, Refused };
HeaderLine ParseHeaderLine(const char* data, size_t bytes, HTTPHeader& out);

class HTTPContext {
public:
    virtual ~HTTPContext() = default;
    virtual core::DResult Send(const HTTPRequest& request, const ValueCallback& on_response,
                               const ErrorCallback& on_error) = 0;
    // Clears the running flag; true when it was set.
    virtual bool Stop() { return m_running.exchange(0) != 0; }
    virtual bool IsValid() const = 0;

    bool IsRunning() const { return m_running.load() != 0; }
    void MarkRunning() { m_running.exchange(1); }

private:
    std::atomic<uint8_t> m_running{0};
};

// Destroys a context made by CURLLibrary and gives its block back.
struct HTTPContextDeleter {
    void operator()(HTTPContext* context) const;
};
using HTTPContextPtr = std::unique_ptr<HTTPContext, HTTPContextDeleter>;

// Settings that exist for the test suite only; shipped code uses none.
struct HTTPTestTransport {
    // An extra CA bundle that verification trusts (verification stays on).
    const char* caFile = nullptr;
    // Plain "http" is also allowed when the URL's host is a loopback address.
    bool allowLoopbackHttp = false;
};

class CURLLibrary {
public:
    static CURLLibrary& Get();

    // With init_curl, libcurl's global set-up with the library's allocation
    // functions. Marks the object initialised in either case.
    bool Initialize(bool init_curl);
    void Shutdown();
    bool IsInitialized() const { return m_initialized.load(); }

    HTTPContextPtr CreateContext();
    HTTPContextPtr CreateContext(const HTTPTestTransport& test_transport);

    ~CURLLibrary() { Shutdown(); }

private:
    CURLLibrary() = default;
    std::atomic<bool> m_initialized{false};
    bool m_owns_curl = false;
};

}  // namespace tk::http
