// The JSON text form of DJSONValue: a writer to 8-bit text and a reader.
// Wide characters are written as UTF-8, one 16-bit unit at a time.
#pragma once

#include <cstdint>

#include "tkonline/core/dresult.h"
#include "tkonline/json/djsonvalue.h"
#include "tkonline/memory/utilities/dbasicstring.h"

namespace tk::utilities {

// Reader codes.
enum DJSONTextCode : int32_t {
    kJSONBadObject = -967,
    kJSONBadArray = -968,
    kJSONBadNumber = -969,
    kJSONBadNull = -970,
    kJSONBadBool = -971,
    kJSONBadString = -972,
    kJSONNoColon = -973,
    kJSONNoValue = -974,
    kJSONBadKey = -975,
};

// Containers nested deeper than this fail as malformed: each level costs a
// few stack frames, and a reply of a few KiB could otherwise nest thousands
// of levels on a worker thread's default stack.
inline constexpr uint32_t kJSONMaxDepth = 64;

// The value's text: JSON for Object and Array, the bare scalar otherwise (a
// String gives its characters unquoted). An invalid string means failure.
DString ToText(const DJSONValue& value);
// As ToText, with Char, WideChar, String and WideString escaped and, with
// `quote`, between double quotes.
DString ToJSON(const DJSONValue& value, bool quote);
// Escapes the first min(length, max_length) bytes of text for a JSON string.
DString EscapeText(const char* text, uint32_t max_length);

// Reads a whole JSON text whose top level is an object or an array. Invalid
// on any failure. With `strict`, only white space may follow.
DJSONValue ParseJSON(const char* text, bool strict);

// The reader's part routines: each reads at `start` of `text`, sets `end`
// just after what it read and fills `out` on success; on failure `out` is
// left as it was.
core::DResult ParseValue(const DString& text, uint32_t start, uint32_t& end, DJSONValue& out);
core::DResult ParseObject(const DString& text, uint32_t start, uint32_t& end, DJSONValue& out);
core::DResult ParseArray(const DString& text, uint32_t start, uint32_t& end, DJSONValue& out);
core::DResult ParseMember(const DString& text, uint32_t start, uint32_t& end, DJSONMember& out);
core::DResult ParseString(const DString& text, uint32_t start, uint32_t& end, DString& out);
core::DResult ParseNumber(const DString& text, uint32_t start, uint32_t& end, DJSONValue& out);
core::DResult ParseBool(const DString& text, uint32_t start, uint32_t& end, DJSONValue& out);
core::DResult ParseNull(const DString& text, uint32_t start, uint32_t& end, DJSONValue& out);

}  // namespace tk::utilities
