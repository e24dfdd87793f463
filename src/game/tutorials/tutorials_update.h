// The tutorial prompts' per-pass step. For now nothing. Main thread.
#pragma once

// Shows or times out the queued tutorial prompts (for now nothing).
void tutorials_update();
