// listed_object: the base of every concrete object class, which keeps the
// object's index in the world's list of its own type id.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"

// Keeps the index of the object in the world's list of type `Id` and passes
// the other type ids on to the base class.
template <class Base, uint8_t Id>
class listed_object : public Base {
public:
    static constexpr uint8_t TYPE_ID = Id;

    void set_list_index(uint8_t list_type_id, uint16_t index) override
    {
        if (list_type_id == Id) {
            own_list_index = index;
        } else {
            Base::set_list_index(list_type_id, index);
        }
    }
    uint16_t get_list_index(uint8_t list_type_id) const override
    {
        return list_type_id == Id ? own_list_index : Base::get_list_index(list_type_id);
    }

    uint16_t own_list_index = OBJECT_LIST_INDEX_NONE;
};
