#include "tkonline/http/httptypes.h"

namespace tk::http {

HTTPRequest::HTTPRequest() : url(""), headers(1), body("") {}

HTTPRequest::HTTPRequest(const char* request_url, DArray<HTTPHeader>&& request_headers, const char* request_body,
                         int32_t request_method, int32_t timeout_ms)
    : url(request_url ? request_url : ""),
      headers(std::move(request_headers)),
      body(request_body ? request_body : ""),
      method(request_method),
      timeoutMs(timeout_ms)
{
}

HTTPRequest::HTTPRequest(const HTTPRequest& other)
    : url(other.url), headers(other.headers), body(other.body), method(other.method), timeoutMs(other.timeoutMs)
{
}

bool HTTPRequest::CopyFrom(const HTTPRequest& other)
{
    HTTPRequest copy(other);
    if (!copy.url.IsValid() || !copy.body.IsValid() || !copy.headers.IsValid()) {
        return false;
    }
    *this = std::move(copy);
    return true;
}

bool HTTPRequest::IsValid() const
{
    if (!url.IsValid() || !headers.IsValid() || !body.IsValid()) {
        return false;
    }
    for (const HTTPHeader& header : headers) {
        if (!header.name.IsValid() || !header.value.IsValid() || header.name.Length() == 0) {
            return false;
        }
    }
    return true;
}

HTTPResponse::HTTPResponse() : headers(1), body("") {}

HTTPResponse::HTTPResponse(const HTTPResponse& other)
    : request(other.request), headers(other.headers), body(other.body), requestId(other.requestId), status(other.status)
{
}

HTTPResponseError::HTTPResponseError(const HTTPResponseError& other)
    : request(other.request),
      requestId(other.requestId),
      kind(other.kind),
      transferResult(other.transferResult),
      setupResult(other.setupResult)
{
}

uint8_t MapCurlError(int64_t curl_result)
{
    switch (curl_result) {
        case 1:
            return 1;
        case 7:
            return 2;
        case 3:
            return 3;
        case 6:
            return 4;
        case 23:
            return 5;
        case 26:
            return 6;
        case 27:
            return 7;
        case 28:
            return 8;
        case 35:
            return 9;
        case 51:
            return 10;
        case 59:
            return 11;
        case 60:
            return 12;
        case 58:
            return 13;
        case 90:
            return 14;
        case 47:
            return 17;
        case 55:
            return 18;
        case 56:
            return 19;
        case 52:
            return 26;
        default:
            return 0;
    }
}

}  // namespace tk::http
