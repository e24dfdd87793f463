#include "game/objects/object_handle.h"

#include "game/objects/object_placeholders.h"

vehicle* vehicle_from_handle(object_handle handle, bool allow_pending)
{
    return static_cast<vehicle*>(object_from_handle(handle, OBJECT_TYPE_VEHICLE, allow_pending));
}

climbable_spline* climbable_spline_from_handle(object_handle handle, bool allow_pending)
{
    return static_cast<climbable_spline*>(object_from_handle(handle, OBJECT_TYPE_CLIMBABLE_SPLINE, allow_pending));
}

climbable_spline* climbable_spline_from_handle_live(object_handle handle)
{
    return handle != OBJECT_HANDLE_NONE ? climbable_spline_from_handle(handle, false) : nullptr;
}

physical_object* physical_object_from_handle(object_handle handle, bool allow_pending)
{
    return static_cast<physical_object*>(object_from_handle(handle, OBJECT_TYPE_PHYSICAL_OBJECT, allow_pending));
}
