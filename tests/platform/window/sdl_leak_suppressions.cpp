// Blocks that the desktop's message-bus library keeps for the life of the
// process (the window layer reaches it for the screen saver) are reported as
// leaks at exit; they are not the engine's.
#if defined(SKYLINE_ASAN)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif
