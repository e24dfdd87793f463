// The trees of audio emitters that loaded zones bring ("Audio Emitter rbb
// tree"). For now a tree is recorded by its zone until the emitters play.
// Main thread.
#pragma once

#include <cstdint>

struct recursive_bbox;

void audio_emitter_tree_add(recursive_bbox* tree, uint16_t zone_id);
void audio_emitter_tree_remove(uint16_t zone_id);
