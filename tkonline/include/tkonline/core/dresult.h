// Result codes of the online library: 0 is success, every failure negative.
#pragma once

#include <cstdint>

namespace tk::core {

// Codes shared by the foundation (assertions, memory, containers). Modules
// above it keep their own stretches of the negative range.
enum DResultCode : int32_t {
    kSuccess = 0,
    kFailed = -1,               // an internal step that must succeed did not
    kAppendFailed = -2,         // placing an element in an array failed
    kNothingToDo = -977,        // storage already has room; callers treat it as success
    kNotManagedStorage = -978,  // storage is not a block of the memory manager
    kNoStorage = -979,          // never allocated, or its allocation failed
    kInvalidIterator = -980,    // no node at the given list position
    kIndexOutOfRange = -983,    // index (or text position) out of range
    kKeyNotFound = -984,        // removal of a missing key
    kKeyExists = -985,          // insertion of a present key
    kInvalidArgument = -999,    // missing or invalid item, size below what is held
    kOutOfMemory = -1000,       // no block can be allocated or moved to a larger pool
};

struct DResult {
    int32_t Code = 0;

    constexpr DResult() = default;
    constexpr DResult(int32_t code) : Code(code) {}  // NOLINT: codes convert implicitly

    constexpr bool IsSuccess() const { return Code == 0; }
    constexpr bool IsFailure() const { return Code != 0; }
    constexpr bool operator==(int32_t code) const { return Code == code; }
    constexpr bool operator==(const DResult& other) const = default;
};

// 0 when the flag holds, -1 otherwise.
constexpr DResult ResultFromBool(bool flag)
{
    return DResult(flag ? 0 : -1);
}

// -1 when the result already failed or the flag is set, else 0.
constexpr DResult CombineResult(DResult result, bool flag)
{
    return DResult(result.IsFailure() || flag ? -1 : 0);
}

// True for success and for "nothing to do", which growth steps report when
// the storage already had room.
constexpr bool IsSuccessOrNothingToDo(DResult result)
{
    return result.Code == 0 || result.Code == kNothingToDo;
}

}  // namespace tk::core
