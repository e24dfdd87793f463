// Peg packages loaded by name for good during the boot (the interface's and
// the always-loaded bitmaps). Main thread.
#pragma once

class v_allocator;

/// Loads the package `name` ("always_loaded.peg": its halves
/// "always_loaded.cpeg_pc" and "always_loaded.gpeg_pc") into the CPU and GPU
/// pools of the split pool whose CPU half is `pool_pair`, and registers it
/// with the bitmap manager. True at once when the package is already known;
/// false, with the pools back where they were, when the pool is null, a half
/// is missing or the load fails: the boot goes on without it.
bool peg_package_load(const char* name, v_allocator* pool_pair);
