// The co-op game's message types, registered in the multiplayer core's type
// table after its own types 0 to 32. Six of them are envelopes whose first
// body byte selects a handler in the type's own sub-table.
//
// For now "game_clock" (type 47), "gameplay_changed" (type 52), "actn_reqs"
// (type 56) and "misc_packet" (type 69) are registered;
// of misc_packet's sub-ids only those whose handlers exist act (19, the hide
// request; 37, the debris flows; 45, the vegetation switch), the others are
// consumed without effect. Until the co-op synced system exists, a game
// message is accepted from any member of the current, started session.
#pragma once

#include <cstdint>

struct multi_packet;
struct multi_sender;

constexpr uint8_t MULTI_GAME_TYPE_GAME_CLOCK = 47;
constexpr uint8_t MULTI_GAME_TYPE_GAMEPLAY_CHANGED = 52;
constexpr uint8_t MULTI_GAME_TYPE_ACTN_REQS = 56;
// The order stream that the gameplay and mission flow's types share.
constexpr uint8_t MULTI_GAME_STREAM_GAMEPLAY = 3;
constexpr uint8_t MULTI_GAME_TYPE_MISC_PACKET = 69;
constexpr uint8_t MISC_PACKET_ENTRIES = 46;
constexpr uint8_t MISC_PACKET_HIDE_REQUEST = 19;
constexpr uint8_t MISC_PACKET_DEBRIS_FLOW = 37;
constexpr uint8_t MISC_PACKET_VEGETATION_DISABLE = 45;

// The sender is an admitted member of the current session other than this
// machine.
bool multi_game_sender_is_member(const multi_sender* sender);
// The validator of the game's types: the sender is a member of the current
// session, which has started.
bool multi_game_packet_validate(multi_packet* packet, multi_sender* sender);
// Fills the game's slots of the type table (once, at start-up, after the
// core's types).
void multi_game_register_packets();
// "misc_packet": reads the sub-id (a body too short for it reads 0) and
// hands the rest to that entry of the sub-table. Only a member of the
// current session may send it: anything from elsewhere is dropped.
void dispatch_misc_packet(multi_packet* packet, multi_sender* sender);
