// SHA-256 (FIPS 180-4), for the user id digest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tkonline/memory/utilities/dbasicstring.h"

namespace tk::ovra {

// The 32-byte digest of `size` bytes.
void SHA256(const void* data, size_t size, uint8_t (&digest)[32]);

// The digest of the string's bytes (no terminator) as 64 lower-case hex
// characters; a string without storage gives the empty invalid string.
utilities::DString SHA256Hex(const utilities::DString& text);

}  // namespace tk::ovra
