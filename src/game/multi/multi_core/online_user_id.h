// A member's identity towards the online services: an account id and a
// product user id. Members are compared by the ids' text forms, never by
// the handles, so two handles for one user obtained at different times
// compare equal.
#pragma once

#include "platform/online/online_sdk.h"

struct multi_packet;

struct online_user_id {
    online_account_id account_id = nullptr;
    online_product_user_id product_user_id = nullptr;
};

void online_user_id_clear(online_user_id* id);
bool online_user_id_equal(const online_user_id* id, const online_user_id* other);
bool online_user_id_account_equal(const online_user_id* id, online_account_id account);
bool online_user_id_product_equal(const online_user_id* id, online_product_user_id product);
bool online_user_id_valid(const online_user_id* id);
bool online_user_id_product_text_empty(const online_user_id* id);
void online_user_id_copy(online_user_id* destination, const online_user_id* source);
void online_user_id_copy_account(online_user_id* destination, const online_user_id* source);
void online_user_id_set_product(online_user_id* destination, online_product_user_id product);
void online_user_id_write(const online_user_id* id, multi_packet* packet);
void online_user_id_read(online_user_id* id, multi_packet* packet);
