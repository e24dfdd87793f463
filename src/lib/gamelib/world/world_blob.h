// World blobs ("FBOW"): a set of stored objects used in place inside the
// memory of its container (a zone's section data, a vehicle's data). The
// fix-up checks the header once after loading and writes into it where the
// handle table and the record region are; the world then reads the records
// (world_load_object_blob, world_create_child_objects) and a zone's release
// walks the handle table. The layout is world_blob_format.h.
//
// Any thread that owns the container's memory; the blob is not changed after
// its fix-up.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"

struct cfile_handle;

/// The fixed-up header: read only through the accessors below (the blob
/// may sit at any offset of its buffer).
struct world_blob_header {
    uint8_t bytes[48];
};

// Checks the blob of `size` bytes at `offset` of `buffer` (which holds
// `buffer_size` bytes) and writes its handle-table pointer (only with
// handles), record-region pointer and region size into its header. Null,
// changing nothing, when the blob does not lie inside the buffer, its header
// does not fit in it, the magic or the version (5) is wrong, or the handle
// table or the start of the record region lies past the blob's end.
world_blob_header* world_blob_fixup(uint8_t* buffer, uint64_t offset, uint64_t size, uint64_t buffer_size);
// The record region of a fixed-up blob as a memory file for reading ("rb"),
// bounded by the region's size; null when no handle is free. The caller
// closes it (cfile_close).
cfile_handle* world_blob_open(const world_blob_header* blob);

uint32_t world_blob_record_count(const world_blob_header* blob);
uint32_t world_blob_handle_count(const world_blob_header* blob);
// The i-th handle of the table (i below the handle count), or 0.
object_handle world_blob_handle(const world_blob_header* blob, uint32_t i);
// The record region and its size, as the fix-up wrote them.
uint8_t* world_blob_region(const world_blob_header* blob, uint32_t* size);
// The most records the region can hold: each takes 28 bytes and starts
// 16-byte aligned. Bounds the scratch of batch creation whatever the header
// claims.
uint32_t world_blob_records_possible(const world_blob_header* blob);
