#include "content_write/compress_write.h"

#include "lib/jolib/util/compress/compress.h"

bool compress_stream_write(const void* data, size_t size, std::vector<uint8_t>* out)
{
    if (!out || (size > 0 && !data)) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    lz4_stream stream("content_write");
    if (!stream.begin_compression(nullptr)) {
        return false;
    }
    const size_t at = out->size();
    const uint64_t bound = compress_stream_bound(size);
    out->resize(at + bound);
    uint64_t written = 0;
    uint64_t consumed = 0;
    const bool ok = stream.compress(out->data() + at, bound, &written, data, size, &consumed) && consumed == size;
    stream.end_compression();
    out->resize(ok ? at + written : at);
    return ok;
}

bool compress_stream_write_parts(const std::vector<std::vector<uint8_t>>& parts, std::vector<uint8_t>* out)
{
    for (const std::vector<uint8_t>& part : parts) {
        if (!compress_stream_write(part.data(), part.size(), out)) {
            return false;
        }
    }
    return true;
}
