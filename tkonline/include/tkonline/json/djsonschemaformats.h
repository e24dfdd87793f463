// The string checks behind the schema keywords "format" and
// "contentEncoding": "base64". Each answers yes or no for one string, read
// up to its first NUL byte.
#pragma once

#include <cstdint>

#include "tkonline/memory/utilities/dbasicstring.h"

namespace tk::utilities {

// Longest text handed to the regular-expression engine. The engine recurses
// per character on some expressions, so a long input could exhaust a
// worker's stack; anything longer is refused before matching.
inline constexpr uint32_t kRegexInputLimit = 4096;

enum class RegexOutcome : uint8_t { Match, NoMatch, EngineFailure };

// Compiles `expression` (ECMAScript grammar) and matches it against the
// whole of `text`. Inputs longer than kRegexInputLimit, expressions the
// engine rejects and engine failures while matching are EngineFailure.
RegexOutcome MatchWhole(const char* expression, const char* text, uint32_t length, bool ignore_case);

bool IsDate(const DString& text);
bool IsTime(const DString& text);
bool IsDateTime(const DString& text);
bool IsEmail(const DString& text);
bool IsHostname(const DString& text);
bool IsIPv4(const DString& text);
bool IsURI(const DString& text);
bool IsURIReference(const DString& text);
bool IsBase64(const DString& text);

// Runs the check named by a "format" value; `known` tells whether the name
// is one of the eight formats (an unknown name passes).
bool CheckFormat(const char* name, const DString& text, bool* known);

}  // namespace tk::utilities
