// The collision handler registry: fills the contact code's handler tables
// by object type at world creation. For now there are no handlers: the
// registration only names itself in the physics trace.
#pragma once

void collision_handlers_register_all();
