// The start-up logo video sequence the boot plays before anything else.
// There is no video player yet: a video cannot be opened, so the sequence is
// done as soon as it starts (as it is with "SkipIntroVideo" on). Main thread.
#pragma once

void logo_videos_start();
/// One pass: focus handling, skip input, the next video.
void logo_videos_update();
/// The video player's steps of the frame (decode, upload, draw).
void logo_video_frame();
bool logo_videos_done();
void logo_videos_stop();
