// Full-screen video playback, game state 7.
#pragma once

void video_state_register();
/// The video's frame, after the hand-over while state 7 is on top or queued
/// on top. For now there is no video layer: nothing.
void video_state_frame();
