// Attachments of physical objects to each other. For now nothing attaches:
// no record is ever handed out, so giving one back only forgets it.
#pragma once

class physical_object;

// Returns the child's attachment record to the attachment pool.
void object_attach_release(physical_object* child);
