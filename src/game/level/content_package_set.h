// The set of loaded content packages as the co-op handshake carries it.
#pragma once

#include <cstdint>

// 256 bits (bit = package id): set for every installed package that is
// mounted; all zero while no package set has been published.
void content_packages_loaded_set(uint8_t out[32]);
