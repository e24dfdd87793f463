// What the content packages tell the co-op session: the partner's set of
// loaded packages (256 bits, bit = package id) as it announced it, and
// whether a loaded package provides the wave-survival mode.
#pragma once

#include <cstdint>

constexpr uint32_t CONTENT_SET_BYTES = 32;

// Keeps the partner's set for later comparisons; null clears it. For now
// nothing compares it yet: the set is only kept.
void content_set_store_peer(const uint8_t set[CONTENT_SET_BYTES]);
// The partner's set as last stored (all zero before any).
void content_set_peer(uint8_t out[CONTENT_SET_BYTES]);
// True when a loaded package provides the wave-survival mode.
bool content_wave_survival_present();
