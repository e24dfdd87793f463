// Reading and patching values of a byte image a test built (a file, a block
// in memory) at any offset, in the host's byte order: the image need not be
// aligned for the value's type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

template <class T>
T peek(const std::vector<uint8_t>& bytes, size_t at)
{
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof(T));
    return v;
}

template <class T>
void poke(std::vector<uint8_t>& bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}
