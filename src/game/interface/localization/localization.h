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

// ---- the language index ----
// Languages by index: 0 "US", 1 "ES", 2 "IT", 3 "JP", 4 "DE", 5 "FR", 6 "NL",
// 7 "SE", 8 "DK", 9 "CZ", 10 "PL", 11 "SK", 12 "RU", 13 "CH". The index is
// also the boot's language id.
constexpr int32_t LOCALIZATION_LANGUAGES = 14;

/// Marks the localization initialised (the boot does it before it sets the
/// language); languages can be set only from then on.
void localization_set_initialized(bool on);
/// Selects the language of a two-letter code (case ignored; only the first
/// two characters count): unloads every font, forgets the font aliases and
/// slots and resets the font pool, so that the boot loads the language's
/// fonts afresh. False for a null code or before initialisation; an unknown
/// code selects index 0 and answers false.
bool localization_set_language(const char* code);
/// The language index, -1 until one is set.
int32_t localization_get_language();
/// The two-letter code of the index, "" when none.
const char* localization_get_language_code();

/// Loads the string tables of the chosen language and marks the localization
/// initialised. For now there are no string tables: it only marks it, and
/// every tag keeps giving its fallback text.
void localization_init();
