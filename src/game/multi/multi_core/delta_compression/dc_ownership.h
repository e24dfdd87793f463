// Handing a replicated object's control to another machine. For now no
// state is handed over: a give only reaches the test hook, every object
// with an entry may be given and none has a request pending.
#pragma once

class base_object;
struct multi_connection;

// Hands control of the object (its entry) to the connection's machine.
void object_give_ownership(base_object* object, multi_connection* connection);
// Whether the object's entry may be handed over now; false without entry.
bool object_can_give_ownership(const base_object* object);
// Whether an ownership request for the object waits.
bool object_has_ownership_request(const base_object* object);

// Test hook: called by every object_give_ownership (null: none).
using object_give_ownership_hook = void (*)(base_object* object, multi_connection* connection);
void object_set_give_ownership_hook(object_give_ownership_hook hook);
