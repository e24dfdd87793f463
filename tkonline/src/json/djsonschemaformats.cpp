#include "tkonline/json/djsonschemaformats.h"

#include <cstring>
#include <regex>

namespace tk::utilities {

namespace {

constexpr const char* kEmailExpression = R"((\w+)(\.|_)?(\w*)@(\w+)(\.(\w+))+)";
constexpr const char* kHostnameExpression =
    R"(^([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\-]{0,61}[a-zA-Z0-9])(\.([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\-]{0,61}[a-zA-Z0-9]))*$)";
constexpr const char* kIPv4Expression =
    R"(^(([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])\.){3}([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])$)";
constexpr const char* kURIExpression =
    R"(^(?:([a-z0-9+.-]+:\/\/)((?:(?:[a-z0-9-._~!$&'()*+,;=:]|%[0-9A-F]{2})*)@)?((?:[a-z0-9-._~!$&'()*+,;=]|%[0-9A-F]{2})*)(:(?:\d*))?(\/(?:[a-z0-9-._~!$&'()*+,;=:@\/]|%[0-9A-F]{2})*)?|([a-z0-9+.-]+:)(\/?(?:[a-z0-9-._~!$&'()*+,;=:@]|%[0-9A-F]{2})+(?:[a-z0-9-._~!$&'()*+,;=:@\/]|%[0-9A-F]{2})*)?)(\?(?:[a-z0-9-._~!$&'()*+,;=:\/?@]|%[0-9A-F]{2})*)?(#(?:[a-z0-9-._~!$&'()*+,;=:\/?@]|%[0-9A-F]{2})*)?$)";
constexpr const char* kURIReferenceExpression = R"(^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?)";

// The text up to its first NUL byte; a string without storage is empty.
struct TextView {
    const char* Data;
    uint32_t Length;
};

TextView ViewOf(const DString& text)
{
    if (!text.IsValid() || text.Data() == nullptr) {
        return TextView{"", 0};
    }
    const void* const nul = std::memchr(text.Data(), 0, text.Length());
    const uint32_t length = nul ? static_cast<uint32_t>(static_cast<const char*>(nul) - text.Data()) : text.Length();
    return TextView{text.Data(), length};
}

bool Matches(const char* expression, const DString& text, bool ignore_case)
{
    const TextView view = ViewOf(text);
    return MatchWhole(expression, view.Data, view.Length, ignore_case) == RegexOutcome::Match;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

uint32_t Digits(const char* text, uint32_t count)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return value;
}

bool IsLeapYear(uint32_t year)
{
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

bool IsDateText(const char* text, uint32_t length)
{
    if (length != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (uint32_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (!IsDigit(text[i])) {
            return false;
        }
    }
    const uint32_t year = Digits(text, 4);
    const uint32_t month = Digits(text + 5, 2);
    const uint32_t day = Digits(text + 8, 2);
    if (month < 1 || month > 12 || day == 0) {
        return false;
    }
    static constexpr uint32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const uint32_t limit = month == 2 && IsLeapYear(year) ? 29 : kMonthDays[month - 1];
    return day <= limit;
}

bool IsTimeText(const char* text, uint32_t length)
{
    if (length != 8 || text[2] != ':' || text[5] != ':') {
        return false;
    }
    for (uint32_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
        if (!IsDigit(text[i])) {
            return false;
        }
    }
    return Digits(text, 2) <= 23 && Digits(text + 3, 2) <= 59 && Digits(text + 6, 2) <= 59;
}

bool IsBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '+' || c == '/';
}

}  // namespace

RegexOutcome MatchWhole(const char* expression, const char* text, uint32_t length, bool ignore_case)
{
    if (expression == nullptr || text == nullptr || length > kRegexInputLimit) {
        return RegexOutcome::EngineFailure;
    }
    // std::regex reports bad expressions and matching failures (complexity,
    // stack) by exception; they end here and become a plain answer.
    try {
        std::regex::flag_type flags = std::regex::ECMAScript;
        if (ignore_case) {
            flags |= std::regex::icase;
        }
        const std::regex compiled(expression, flags);
        return std::regex_match(text, text + length, compiled) ? RegexOutcome::Match : RegexOutcome::NoMatch;
    } catch (...) {
        return RegexOutcome::EngineFailure;
    }
}

bool IsDate(const DString& text)
{
    const TextView view = ViewOf(text);
    return IsDateText(view.Data, view.Length);
}

bool IsTime(const DString& text)
{
    const TextView view = ViewOf(text);
    return IsTimeText(view.Data, view.Length);
}

bool IsDateTime(const DString& text)
{
    const TextView view = ViewOf(text);
    return view.Length == 19 && IsDateText(view.Data, 10) && view.Data[10] == 'T' && IsTimeText(view.Data + 11, 8);
}

bool IsEmail(const DString& text)
{
    return ViewOf(text).Length <= 254 && Matches(kEmailExpression, text, false);
}

bool IsHostname(const DString& text)
{
    return ViewOf(text).Length <= 255 && Matches(kHostnameExpression, text, false);
}

bool IsIPv4(const DString& text)
{
    const uint32_t length = ViewOf(text).Length;
    return length >= 7 && length <= 15 && Matches(kIPv4Expression, text, false);
}

bool IsURI(const DString& text)
{
    return Matches(kURIExpression, text, true);
}

bool IsURIReference(const DString& text)
{
    return Matches(kURIReferenceExpression, text, false);
}

bool IsBase64(const DString& text)
{
    const uint32_t n = text.IsValid() ? text.Length() : 0;
    if (n == 0 || n % 4 != 0) {
        return false;
    }
    const char* const data = text.Data();
    uint32_t body = n;
    if (data[n - 1] == '=') {
        --body;
        if (data[n - 2] == '=') {
            --body;
        }
    }
    for (uint32_t i = 0; i < body; ++i) {
        if (!IsBase64Char(data[i])) {
            return false;
        }
    }
    return true;
}

bool CheckFormat(const char* name, const DString& text, bool* known)
{
    struct Entry {
        const char* Name;
        bool (*Check)(const DString&);
    };
    static constexpr Entry kFormats[] = {
        {"date-time", IsDateTime}, {"date", IsDate},         {"time", IsTime}, {"ipv4", IsIPv4},
        {"email", IsEmail},        {"hostname", IsHostname}, {"uri", IsURI},   {"uri-reference", IsURIReference},
    };
    for (const Entry& entry : kFormats) {
        if (name != nullptr && std::strcmp(name, entry.Name) == 0) {
            if (known) {
                *known = true;
            }
            return entry.Check(text);
        }
    }
    if (known) {
        *known = false;
    }
    return true;
}

}  // namespace tk::utilities
