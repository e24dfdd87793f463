// The vegetation switch: missions, the world map and scripts turn the
// drawing of vegetation off and on, here and, when asked, on the co-op
// partner's machine ("misc_packet" sub-id 45 followed by one bit). The
// vegetation renderer reads the switch. Main thread only.
#pragma once

#include <cstdint>

struct multi_packet;
struct multi_sender;

/// Flag bit 0: store the switch here.
constexpr uint32_t VEGETATION_SYNC_LOCAL = 0x1;
/// Flag bit 1: send it to the co-op partner (nothing outside a session).
constexpr uint32_t VEGETATION_SYNC_PARTNER = 0x2;

void vegetation_disable_set(bool disabled, uint32_t flags);
/// The switch as the vegetation renderer reads it.
bool vegetation_disabled_switch();
/// The partner's message after its sub-id: one bit, the switch; a message
/// with no bit left clears it. Only reached through dispatch_misc_packet,
/// which drops messages from anyone but a member of the current session.
void vegetation_disable_message_read(multi_packet* packet, multi_sender* sender);
