// Loading a versioned file header (with its names and some of its data) from
// a file into an allocator.
#pragma once

#include <cstdint>

#include "lib/jolib/util/file_header/v_file_header.h"

class v_allocator;

// Opens `path` ("rb"), probes its start (the smaller of the file length and
// 65,536 bytes, or 1,024 with `small_probe`) and, when the header, names and
// `extra_data_size` bytes of data (at most the file length) do not fit the
// probe, reads them again into a block of the needed size. Returns the
// parsed header at the block's start, or null for a missing file, a wrong
// signature or version, a name block the file does not hold, a short read or
// an allocation failure; the allocator is then given back what was taken
// (stack pools to their top, freeing allocators by free). `data_size`
// receives the data bytes that follow the padded names in the block.
// `flag` is not used.
v_file_header* v_file_header_read(const char* path, v_allocator* allocator, bool flag, uint64_t extra_data_size,
                                  bool small_probe, uint64_t* data_size);
