#include "game/multi/multi_core/multi_packet.h"

#include <cstring>

#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_session.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

multi_packet_type g_types[MULTI_TYPE_COUNT];

uint32_t header_size(const multi_packet_type* type)
{
    return type->order_stream != MULTI_NO_STREAM ? 5 : 3;
}

bool begin_over(multi_packet* packet, uint8_t type_id, void* buffer, uint32_t capacity)
{
    const multi_packet_type* const type = multi_packet_type_get(type_id);
    if (type == nullptr) {
        return false;
    }
    packet->type = type;
    bitstream_init(&packet->stream, buffer, capacity, 0);
    bitstream* const s = &packet->stream;
    const uint16_t zero = 0;
    bitstream_write_bytes(s, &type_id, 1);
    if (bitstream_free_bytes(s) >= 2) {
        packet->length_field = bitstream_write_bytes(s, &zero, 2);
    }
    if (type->order_stream != MULTI_NO_STREAM && bitstream_free_bytes(s) >= 2) {
        packet->sequence_field = bitstream_write_bytes(s, &zero, 2);
    }
    return true;
}

}  // namespace

// ---- the type table ----

bool multi_packet_register(uint8_t id, const char* name, multi_packet_validator validator, multi_packet_handler handler,
                           int32_t direction, uint8_t flags, uint8_t order_stream)
{
    if (id >= MULTI_TYPE_COUNT || handler == nullptr || g_types[id].handler != nullptr) {
        return false;
    }
    if (order_stream != MULTI_NO_STREAM &&
        ((flags & MULTI_FLAG_RELIABLE) == 0 || order_stream >= MULTI_ORDER_STREAMS)) {
        return false;
    }
    g_types[id] = multi_packet_type{id, name, handler, validator, direction, flags, order_stream};
    return true;
}

void multi_packet_table_clear()
{
    for (multi_packet_type& type : g_types) {
        type.handler = nullptr;
    }
}

const multi_packet_type* multi_packet_type_get(uint32_t id)
{
    if (id >= MULTI_TYPE_COUNT || g_types[id].handler == nullptr) {
        return nullptr;
    }
    return &g_types[id];
}

bool multi_validate_session_started(multi_packet*, multi_sender* sender)
{
    if (sender == nullptr || sender->connection == nullptr) {
        return false;
    }
    const multi_session* const session = sender->connection->session;
    return session != nullptr && session->state >= MULTI_SESSION_STARTED &&
           session->target_state >= MULTI_SESSION_STARTED;
}

// ---- writing ----

bool multi_packet_begin(multi_packet* packet, uint8_t type_id, uint32_t capacity)
{
    multi_packet_free(packet);
    const multi_packet_type* const type = multi_packet_type_get(type_id);
    if (type == nullptr) {
        return false;
    }
    uint32_t limit = MULTI_CAPACITY_UNRELIABLE;
    if ((type->flags & MULTI_FLAG_RELIABLE) != 0) {
        limit = type->order_stream != MULTI_NO_STREAM ? MULTI_CAPACITY_ORDERED : MULTI_CAPACITY_RELIABLE;
    }
    if (capacity != 0 && capacity < limit) {
        limit = capacity;
    }
    return begin_over(packet, type_id, packet->storage, limit);
}

bool multi_packet_begin_external(multi_packet* packet, uint8_t type_id, void* buffer, uint32_t capacity)
{
    multi_packet_free(packet);
    return begin_over(packet, type_id, buffer, capacity);
}

uint32_t multi_packet_length(const multi_packet* packet)
{
    if (packet->stream.data == nullptr || packet->type == nullptr) {
        return 0;
    }
    const uint32_t bytes = (packet->stream.length + 7) / 8;
    return bytes >= 3 ? bytes - 3 : 0;
}

void multi_packet_finish(multi_packet* packet)
{
    if (packet->length_field != nullptr) {
        put_le16(packet->length_field, static_cast<uint16_t>(multi_packet_length(packet)));
    }
}

uint16_t multi_packet_stream_seq(const multi_packet* packet)
{
    return packet->sequence_field != nullptr ? get_le16(packet->sequence_field) : 0;
}

void multi_packet_set_stream_seq(multi_packet* packet, uint16_t value)
{
    if (packet->sequence_field != nullptr) {
        put_le16(packet->sequence_field, value);
    }
}

void multi_packet_rewind(multi_packet* packet)
{
    bitstream* const s = &packet->stream;
    s->write_byte_count = 0;
    s->write_bit_byte = 0;
    s->write_bit_offset = 0;
    s->read_byte_cursor = 0;
    s->read_bit_byte = 0;
    s->read_bit_offset = 0;
    if (packet->type != nullptr) {
        bitstream_skip_write_bytes(s, header_size(packet->type));
    }
}

uint8_t multi_packet_type_id(const multi_packet* packet)
{
    return packet->type != nullptr ? packet->type->id : 0;
}

void multi_packet_free(multi_packet* packet)
{
    packet->type = nullptr;
    packet->length_field = nullptr;
    packet->sequence_field = nullptr;
    bitstream_clear(&packet->stream);
}

const uint8_t* multi_packet_bytes(const multi_packet* packet)
{
    return packet->stream.data;
}

uint32_t multi_packet_size(const multi_packet* packet)
{
    return (packet->stream.length + 7) / 8;
}

// ---- reading ----

void multi_packet_init_reader(multi_packet* packet, const void* bytes, uint32_t capacity, uint32_t length)
{
    multi_packet_free(packet);
    // The reader never writes through the stream; the cast only lets one
    // record serve both directions.
    bitstream_init(&packet->stream, const_cast<void*>(bytes), capacity, length);
}

uint32_t multi_packet_parse(multi_packet* packet, const void* bytes, uint32_t total, uint32_t offset)
{
    multi_packet_free(packet);
    if (bytes == nullptr || offset >= total || total - offset < 3) {
        return 0;
    }
    uint8_t* const at = const_cast<uint8_t*>(static_cast<const uint8_t*>(bytes)) + offset;
    const uint32_t remaining = total - offset;
    const multi_packet_type* const type = multi_packet_type_get(at[0]);
    if (type == nullptr) {
        return 0;
    }
    const uint32_t header = header_size(type);
    if (remaining < header) {
        return 0;
    }
    const uint32_t length = get_le16(at + 1);
    // A length that does not cover its own sequence field is malformed.
    if (length + 3 > remaining || length + 3 < header) {
        return 0;
    }
    bitstream_init(&packet->stream, at, length + 3, length + 3);
    packet->stream.write_byte_count = length + 3;
    packet->type = type;
    packet->length_field = at + 1;
    if (header == 5) {
        packet->sequence_field = at + 3;
    }
    packet->stream.read_byte_cursor = header;
    return length + 3;
}

bool multi_packet_parse_next(multi_packet* packet, const void* bytes, uint32_t total, uint32_t* offset)
{
    const uint32_t size = multi_packet_parse(packet, bytes, total, *offset);
    if (size == 0) {
        return false;
    }
    *offset += size;
    return true;
}

// ---- values ----

void multi_write_handle(multi_packet* packet, object_handle handle)
{
    if (bitstream_free_bytes(&packet->stream) < 2) {
        return;
    }
    uint16_t net_id = DC_NET_ID_INVALID;
    if (handle != OBJECT_HANDLE_NONE) {
        handle_get_net_id(&net_id, handle);
    }
    bitstream_write_bytes(&packet->stream, &net_id, 2);
}

object_handle* multi_read_object_ref(multi_packet* packet, object_handle* slot)
{
    uint16_t net_id = DC_NET_ID_INVALID;
    bitstream_read_bytes(&packet->stream, &net_id, 2);
    const object_handle handle = net_id != DC_NET_ID_INVALID ? object_from_net_id(net_id) : OBJECT_HANDLE_NONE;
    if (slot != nullptr) {
        *slot = handle;
    }
    return slot;
}

object_handle multi_read_object(multi_packet* packet, object_handle* slot)
{
    object_handle handle = OBJECT_HANDLE_NONE;
    multi_read_object_ref(packet, slot != nullptr ? slot : &handle);
    return slot != nullptr ? *slot : handle;
}

object_handle multi_read_handle_raw(multi_packet* packet)
{
    return multi_read_qword(packet);
}

void multi_write_qword(multi_packet* packet, uint64_t value)
{
    if (bitstream_free_bytes(&packet->stream) >= 8) {
        bitstream_write_bytes(&packet->stream, &value, 8);
    }
}

uint64_t multi_read_qword(multi_packet* packet)
{
    uint64_t value = 0;
    bitstream_read_bytes(&packet->stream, &value, 8);
    return value;
}

void multi_write_string(multi_packet* packet, const char* text)
{
    const uint32_t length = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
    if (bitstream_free_bytes(&packet->stream) < length + 1) {
        return;
    }
    const char terminator = 0;
    bitstream_write_bytes(&packet->stream, text, length);
    bitstream_write_bytes(&packet->stream, &terminator, 1);
}

void multi_write_wstring(multi_packet* packet, const char16_t* text)
{
    uint32_t length = 0;
    while (text != nullptr && text[length] != 0) {
        ++length;
    }
    if (bitstream_free_bytes(&packet->stream) < 2 * length + 2) {
        return;
    }
    const char16_t terminator = 0;
    bitstream_write_bytes(&packet->stream, text, 2 * length);
    bitstream_write_bytes(&packet->stream, &terminator, 2);
}

namespace {

// Reads a zero-terminated text of `unit`-byte characters within the bytes
// that remain in the message. A text without a terminator there is a
// failure: the empty text, the cursor at the end of the message.
template <typename T>
uint32_t read_text(multi_packet* packet, T* destination, uint32_t capacity)
{
    bitstream* const s = &packet->stream;
    if (destination != nullptr && capacity > 0) {
        destination[0] = 0;
    }
    const uint32_t available = bitstream_remaining_bits(s) / 8;
    const uint32_t units = available / sizeof(T);
    const uint8_t* const at = s->data != nullptr ? s->data + s->read_byte_cursor : nullptr;
    uint32_t length = 0;
    bool terminated = false;
    for (; length < units; ++length) {
        T unit;
        std::memcpy(&unit, at + length * sizeof(T), sizeof(T));
        if (unit == 0) {
            terminated = true;
            break;
        }
    }
    if (!terminated) {
        bitstream_skip_bytes(s, available);
        return 0;
    }
    if (destination != nullptr && length < capacity) {
        std::memcpy(destination, at, (length + 1) * sizeof(T));
    }
    bitstream_skip_bytes(s, (length + 1) * static_cast<uint32_t>(sizeof(T)));
    return length;
}

}  // namespace

uint32_t multi_read_string(multi_packet* packet, char* destination, uint32_t capacity)
{
    return read_text(packet, destination, capacity);
}

uint32_t multi_read_wstring(multi_packet* packet, char16_t* destination, uint32_t capacity)
{
    return read_text(packet, destination, capacity);
}
