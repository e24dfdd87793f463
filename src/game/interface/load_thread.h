// The front end's background level load as other subsystems see it. For now
// no background load thread exists, so no caller is ever "elsewhere".
#pragma once

// True while the background load thread runs and the caller is another
// thread; false when none runs or the caller is that thread.
bool load_thread_active_elsewhere();
