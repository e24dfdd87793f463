#include "game/multi/multi_core/online_user_id.h"

#include <cstring>

#include "game/multi/multi_core/multi_packet.h"

namespace {

constexpr int32_t TEXT_BUFFER = ONLINE_ID_TEXT_MAX + 1;

bool account_text(online_account_id id, char (&out)[TEXT_BUFFER])
{
    out[0] = 0;
    online_sdk* const sdk = online_sdk_get();
    int32_t length = TEXT_BUFFER;
    if (!sdk->account_id_is_valid(id) || sdk->account_id_to_string(id, out, &length) != ONLINE_SUCCESS) {
        out[0] = 0;
        return false;
    }
    out[TEXT_BUFFER - 1] = 0;
    return true;
}

bool online_user_id_product_text(online_product_user_id id, char (&out)[TEXT_BUFFER])
{
    out[0] = 0;
    online_sdk* const sdk = online_sdk_get();
    int32_t length = TEXT_BUFFER;
    if (!sdk->product_user_id_is_valid(id) || sdk->product_user_id_to_string(id, out, &length) != ONLINE_SUCCESS) {
        out[0] = 0;
        return false;
    }
    out[TEXT_BUFFER - 1] = 0;
    return true;
}

}  // namespace

void online_user_id_clear(online_user_id* id)
{
    *id = online_user_id{};
}

bool online_user_id_account_equal(const online_user_id* id, online_account_id account)
{
    char a[TEXT_BUFFER];
    char b[TEXT_BUFFER];
    return account_text(id->account_id, a) && account_text(account, b) && std::strcmp(a, b) == 0;
}

bool online_user_id_product_equal(const online_user_id* id, online_product_user_id product)
{
    char a[TEXT_BUFFER];
    char b[TEXT_BUFFER];
    return online_user_id_product_text(id->product_user_id, a) && online_user_id_product_text(product, b) &&
           std::strcmp(a, b) == 0;
}

bool online_user_id_equal(const online_user_id* id, const online_user_id* other)
{
    return online_user_id_account_equal(id, other->account_id) ||
           online_user_id_product_equal(id, other->product_user_id);
}

bool online_user_id_valid(const online_user_id* id)
{
    online_sdk* const sdk = online_sdk_get();
    return sdk->account_id_is_valid(id->account_id) || sdk->product_user_id_is_valid(id->product_user_id);
}

bool online_user_id_product_text_empty(const online_user_id* id)
{
    char text[TEXT_BUFFER];
    return online_user_id_product_text(id->product_user_id, text) && text[0] == 0;
}

void online_user_id_copy(online_user_id* destination, const online_user_id* source)
{
    *destination = *source;
}

void online_user_id_copy_account(online_user_id* destination, const online_user_id* source)
{
    destination->account_id = source->account_id;
}

void online_user_id_set_product(online_user_id* destination, online_product_user_id product)
{
    destination->product_user_id = product;
}

void online_user_id_write(const online_user_id* id, multi_packet* packet)
{
    char text[TEXT_BUFFER];
    account_text(id->account_id, text);
    multi_write_string(packet, text);
    online_user_id_product_text(id->product_user_id, text);
    multi_write_string(packet, text);
}

void online_user_id_read(online_user_id* id, multi_packet* packet)
{
    online_user_id_clear(id);
    online_sdk* const sdk = online_sdk_get();
    char text[TEXT_BUFFER];
    multi_read_string(packet, text, sizeof(text));
    if (text[0] != 0) {
        id->account_id = sdk->account_id_from_string(text);
    }
    multi_read_string(packet, text, sizeof(text));
    if (text[0] != 0) {
        id->product_user_id = sdk->product_user_id_from_string(text);
    }
}
