// Localized text: strings looked up by tag, each stored behind the checksum
// of its tag, so that a peer can name a string by checksum and the receiver
// shows it in its own language.
//
// For now no string table is loaded: no text has a checksum, every checksum
// is unknown and every tag gives its fallback.
#pragma once

#include <cstdint>

// Shown for a checksum that names no loaded string.
inline constexpr char16_t LOCALIZATION_UNRECOGNIZED_HASH[] = u"!!Unrecognized hash value";

// The tag checksum stored in front of a localized string; 0 when the
// pointer does not point into the loaded string tables.
uint32_t localization_get_crc_of_string(const char16_t* text);
// The localized string whose tag has that checksum, or
// LOCALIZATION_UNRECOGNIZED_HASH. Never null.
const char16_t* localization_lookup_crc_or_error(uint32_t crc);
// The localized string of the tag, or `fallback` when the tag is missing.
const char16_t* localization_get_string_w(const char* tag, const char16_t* fallback);
