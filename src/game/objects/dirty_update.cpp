#include "game/objects/dirty_update.h"

#include "game/objects/base_object.h"

dirty_update_base<base_object>* object_type_dirty_table[OBJECT_TYPE_COUNT] = {};

void object_dirty_process_all()
{
    for (dirty_update_base<base_object>* const processor : object_type_dirty_table) {
        if (processor != nullptr) {
            processor->process_marked();
        }
    }
}
