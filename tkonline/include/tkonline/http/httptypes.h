// The values an HTTP context exchanges with its callers: requests, replies
// and transfer errors.
#pragma once

#include <cstdint>

#include "tkonline/memory/utilities/darray.h"
#include "tkonline/memory/utilities/dbasicstring.h"

namespace tk::http {

using utilities::DArray;
using utilities::DString;

struct HTTPHeader {
    DString name;
    DString value;

    HTTPHeader() = default;
    HTTPHeader(const char* header_name, const char* header_value) : name(header_name), value(header_value) {}
    HTTPHeader(DString&& header_name, DString&& header_value)
        : name(std::move(header_name)), value(std::move(header_value))
    {
    }
    HTTPHeader(HTTPHeader&&) noexcept = default;
    HTTPHeader& operator=(HTTPHeader&&) noexcept = default;
    HTTPHeader(const HTTPHeader& other) : name(other.name), value(other.value) {}
};

enum HTTPMethod : int32_t { kHTTPGet = 0, kHTTPPost = 1 };

struct HTTPRequest {
    DString url;
    DArray<HTTPHeader> headers;
    DString body;
    int32_t method = kHTTPGet;
    int32_t timeoutMs = 5000;

    // Empty URL and body, room for one header, GET, 5,000 ms.
    HTTPRequest();
    HTTPRequest(const char* request_url, DArray<HTTPHeader>&& request_headers, const char* request_body,
                int32_t request_method, int32_t timeout_ms);
    HTTPRequest(HTTPRequest&&) noexcept = default;
    HTTPRequest& operator=(HTTPRequest&&) noexcept = default;
    HTTPRequest(const HTTPRequest& other);
    // Deep copy; false (this unchanged) when storage cannot be had.
    bool CopyFrom(const HTTPRequest& other);

    // URL, header array and body have storage, and every header has both
    // strings and a non-empty name.
    bool IsValid() const;
};

struct HTTPResponse {
    HTTPRequest request;
    DArray<HTTPHeader> headers;
    DString body;
    uint64_t requestId = 0;
    int32_t status = 520;

    HTTPResponse();
    HTTPResponse(HTTPResponse&&) noexcept = default;
    HTTPResponse& operator=(HTTPResponse&&) noexcept = default;
    HTTPResponse(const HTTPResponse& other);

    bool IsSuccessStatus() const { return status >= 200 && status <= 299; }
    const DString& Body() const { return body; }
    bool HasStorage() const { return request.IsValid() && headers.IsValid() && body.IsValid(); }
};

struct HTTPResponseError {
    HTTPRequest request;
    uint64_t requestId = 0;
    uint8_t kind = 0;
    int64_t transferResult = -1;
    int32_t setupResult = 0;

    HTTPResponseError() = default;
    HTTPResponseError(HTTPResponseError&&) noexcept = default;
    HTTPResponseError& operator=(HTTPResponseError&&) noexcept = default;
    HTTPResponseError(const HTTPResponseError& other);
    bool HasStorage() const { return request.IsValid(); }
};

// The error kind for a transfer's libcurl result code. Mapped by number:
// 51 and 60 are one code in current libcurl, so certificate failures come
// out as 12.
uint8_t MapCurlError(int64_t curl_result);

}  // namespace tk::http
