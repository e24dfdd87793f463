// The local layer's folder names and record form (online_sdk_local.h).
#include <cstring>

#include "platform/online/online_sdk_local.h"

namespace {

bool name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool key_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// 1 to `max` characters, each one `allowed` takes.
bool text_of(const char* text, size_t length, size_t max, bool (*allowed)(char))
{
    if (length == 0 || length > max) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (!allowed(text[i])) {
            return false;
        }
    }
    return true;
}

bool key_valid(const char* key, size_t length)
{
    return text_of(key, length, ONLINE_LOCAL_KEY_MAX, &key_char);
}

bool value_valid(const char* value, size_t length)
{
    if (length > ONLINE_LOCAL_VALUE_MAX) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// Adds a field from a key and value of known lengths.
bool add(online_local_record* record, const char* key, size_t key_length, const char* value, size_t value_length)
{
    if (record->count == ONLINE_LOCAL_FIELDS_MAX || !key_valid(key, key_length) || !value_valid(value, value_length)) {
        return false;
    }
    for (uint32_t i = 0; i < record->count; ++i) {
        if (std::strlen(record->fields[i].key) == key_length &&
            std::memcmp(record->fields[i].key, key, key_length) == 0) {
            return false;
        }
    }
    online_local_field& field = record->fields[record->count++];
    std::memcpy(field.key, key, key_length);
    field.key[key_length] = 0;
    std::memcpy(field.value, value, value_length);
    field.value[value_length] = 0;
    return true;
}

}  // namespace

bool online_local_name_valid(const char* name)
{
    if (name == nullptr) {
        return false;
    }
    return text_of(name, strnlen(name, ONLINE_LOCAL_NAME_MAX + 1), ONLINE_LOCAL_NAME_MAX, &name_char);
}

bool online_local_record_set(online_local_record* record, const char* key, const char* value)
{
    if (record == nullptr || key == nullptr || value == nullptr) {
        return false;
    }
    return add(record, key, strnlen(key, ONLINE_LOCAL_KEY_MAX + 1), value, strnlen(value, ONLINE_LOCAL_VALUE_MAX + 1));
}

const char* online_local_record_get(const online_local_record& record, const char* key)
{
    for (uint32_t i = 0; i < record.count && key != nullptr; ++i) {
        if (std::strcmp(record.fields[i].key, key) == 0) {
            return record.fields[i].value;
        }
    }
    return nullptr;
}

uint32_t online_local_record_write(const online_local_record& record, char* out, uint32_t capacity)
{
    if (out == nullptr) {
        return 0;
    }
    const uint32_t limit = capacity < ONLINE_LOCAL_RECORD_MAX ? capacity : ONLINE_LOCAL_RECORD_MAX;
    uint32_t at = 0;
    for (uint32_t i = 0; i < record.count; ++i) {
        const size_t key_length = std::strlen(record.fields[i].key);
        const size_t value_length = std::strlen(record.fields[i].value);
        if (key_length + value_length + 2 > limit - at) {
            return 0;
        }
        std::memcpy(out + at, record.fields[i].key, key_length);
        at += static_cast<uint32_t>(key_length);
        out[at++] = '=';
        std::memcpy(out + at, record.fields[i].value, value_length);
        at += static_cast<uint32_t>(value_length);
        out[at++] = '\n';
    }
    return at;
}

bool online_local_record_read(const char* text, size_t size, online_local_record* out)
{
    if (text == nullptr || out == nullptr || size > ONLINE_LOCAL_RECORD_MAX) {
        return false;
    }
    online_local_record record;
    size_t at = 0;
    while (at < size) {
        const char* const line = text + at;
        const void* const end = std::memchr(line, '\n', size - at);
        if (end == nullptr) {
            return false;  // the last line has no end: a short write
        }
        const size_t line_length = static_cast<size_t>(static_cast<const char*>(end) - line);
        const void* const equals = std::memchr(line, '=', line_length);
        if (equals == nullptr) {
            return false;
        }
        const size_t key_length = static_cast<size_t>(static_cast<const char*>(equals) - line);
        if (!add(&record, line, key_length, line + key_length + 1, line_length - key_length - 1)) {
            return false;
        }
        at += line_length + 1;
    }
    *out = record;
    return true;
}
