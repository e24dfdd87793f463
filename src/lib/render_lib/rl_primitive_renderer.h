// The immediate-mode primitive batcher, a renderer singleton: every 2D and
// 3D line, quad, triangle and glyph that is not a mesh. A caller opens a
// batch of one primitive type with a packed state word, reserves vertices
// one or more times and fills them, and ends the batch; reservations merge
// into one draw while they stay contiguous and within 16,128 bytes, and
// triangle strips are joined with degenerate vertices.
//
// Each thread draws in one of two modes. Direct (0): a batch draws at once
// on the calling thread through its state manager. Queued (1): the main
// thread records its frame's batches, clears and state changes as commands
// in a ring that the render thread drains in replay, while it draws the
// scene.
//
// Threads: the main thread (producer) and the render thread (consumer)
// share the command ring, the snapshot ring and the platform's vertex
// ring; counters and pointers they share are atomics (acquire/release),
// and the consumer, once it has looked for a while, sleeps on a semaphore
// while the ring is empty (signalled only when it announced its sleep). The
// shared batch state belongs to the thread that holds the immediate
// context; a private state only to its thread. The platform subclass
// supplies vertex memory and the draw.
#pragma once

#include <atomic>
#include <cstdint>
#include <semaphore>

#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_thread_state.h"

struct rl_state_list;

constexpr int32_t RL_PRIMITIVE_MODE_DIRECT = 0;
constexpr int32_t RL_PRIMITIVE_MODE_QUEUED = 1;

constexpr int32_t RL_PRIMITIVE_TYPES = 22;
constexpr int32_t RL_PRIMITIVE_FAMILIES = 5;
constexpr int32_t RL_PRIMITIVE_COMMANDS = 2048;
constexpr int32_t RL_PRIMITIVE_SNAPSHOT_BYTES = 65536;
constexpr int32_t RL_PRIMITIVE_RING_BYTES = 1048576;
constexpr int32_t RL_PRIMITIVE_DIRECT_BYTES = 65536;
// One draw holds at most this many bytes of vertices (576 2D or 672 3D).
constexpr int32_t RL_PRIMITIVE_BATCH_BYTES = 16128;
constexpr int32_t RL_PRIMITIVE_VERTEX_2D = 28;
constexpr int32_t RL_PRIMITIVE_VERTEX_3D = 24;
constexpr uint32_t RL_PRIMITIVE_WORD_NONE = 0xFFFFFFFFu;
// The clear flags: colour, depth (to 1.0), stencil (to 0).
constexpr uint32_t RL_PRIMITIVE_CLEAR_COLOR = 0x1;
constexpr uint32_t RL_PRIMITIVE_CLEAR_DEPTH = 0x2;
constexpr uint32_t RL_PRIMITIVE_CLEAR_STENCIL = 0x4;

/// The 28-byte screen-space vertex: x, y in pixels of the viewport (z and w
/// written 0), u, v, and colour bytes blue, green, red, alpha.
struct rl_prim_vertex_2d {
    float x, y, z, w;
    float u, v;
    uint8_t color[4];
};
/// The 24-byte world-space vertex.
struct rl_prim_vertex_3d {
    float x, y, z;
    float u, v;
    uint8_t color[4];
};
static_assert(sizeof(rl_prim_vertex_2d) == RL_PRIMITIVE_VERTEX_2D);
static_assert(sizeof(rl_prim_vertex_3d) == RL_PRIMITIVE_VERTEX_3D);

/// How the vertices of a type are joined into primitives.
enum class rl_prim_topology { line_strip, line_list, triangle_strip, triangle_list };

rl_prim_topology rl_primitive_topology(int32_t type);
/// World-space types (24-byte vertices); the others are screen space.
bool rl_primitive_is_3d(int32_t type);
int32_t rl_primitive_vertex_size(int32_t type);
/// Vertices of n primitives: line strip n + 1, line list 2n, strip n + 2,
/// list 3n; and back.
int32_t rl_primitive_vertices_for(int32_t type, int32_t primitives);
int32_t rl_primitive_count_for(int32_t type, int32_t vertices);
/// The device topology of a type (0 for types out of range).
uint32_t rl_primitive_device_topology(int32_t type);

/// The render-state pairs of a primitive state word: (6, 6), (21, 0),
/// (29, 15) first, then those of the blend, depth, stencil and cull fields
/// ("unchanged" codes add none).
void rl_primitive_state_pairs(uint32_t word, rl_state_list* out);

enum rl_prim_command_kind : int32_t {
    RL_PRIM_COMMAND_BEGIN = 0,
    RL_PRIM_COMMAND_END = 1,
    RL_PRIM_COMMAND_DRAW = 2,   // vertex offset, reservations, primitives, type
    RL_PRIM_COMMAND_STATE = 3,  // snapshot offset, length
    RL_PRIM_COMMAND_CLEAR = 5,  // colour bytes (b, g, r, a), flags
};

/// One queued command.
struct rl_prim_command {
    int32_t sequence;
    int32_t kind;
    int32_t values[4];
};

/// A family's material: a record with the family's technique and no
/// constants or textures, the static material made from it and the id the
/// material library gave it (0xFFFF without one).
struct rl_prim_family_material {
    rl_material_data data;
    rl_static_material* material;
    uint32_t id;
};

/// The batch state of one thread.
class rl_primitive_renderer_state : public rl_base_object {
public:
    static rl_primitive_renderer_state* create();
    void release() override;

    bool in_frame = false;
    int32_t mode = RL_PRIMITIVE_MODE_DIRECT;
    int32_t vertex_count = -1;  // -1: no batch open
    int32_t reservations = 0;
    int32_t start_offset = -1;
    int32_t end_offset = 0;
    int32_t type = -1;
    int32_t vertex_size = 0;
    uint32_t state_word = RL_PRIMITIVE_WORD_NONE;
    uint8_t* last_vertex = nullptr;
    uint8_t* join_slot = nullptr;  // still waits for a copy of the newest run's first vertex
    uint32_t applied_word = RL_PRIMITIVE_WORD_NONE;
};

class rl_primitive_renderer : public rl_base_object, public rl_singleton<rl_primitive_renderer> {
public:
    rl_primitive_renderer();
    // Releases the calling thread's private state, the shared state, the
    // rings and the five family materials.
    ~rl_primitive_renderer() override;

    // Makes a static material for each of the five families whose
    // technique the shader library has, makes the rings, sets the calling
    // thread direct, registers the two vertex formats.
    virtual bool init();
    // Queued mode only: the begin and end commands of a frame.
    virtual void begin_frame();
    virtual void end_frame();
    // Render thread, after the scene: draws the frame's commands as they
    // arrive and returns at its end command (at once without a frame in
    // flight or when the first command is not a begin).
    virtual void replay();
    // Gives the calling thread the shared state (made on first use).
    virtual rl_primitive_renderer_state* attach_thread();
    virtual void detach_thread();
    // Vertex memory: `bytes` at the out offset; null when none can be had.
    virtual uint8_t* alloc_vertices(int32_t bytes, int32_t* offset, bool blocking, bool batch_empty) = 0;
    virtual void draw_batch(int32_t type, int32_t vertex_offset, int32_t primitive_count, int32_t reservations,
                            bool from_ring) = 0;

    // The five family materials (again after a previous init), and their
    // release.
    void create_materials();
    void release_materials();
    // Ends every frame begun and not ended, so that a replay waiting for
    // the end command returns (the main thread quit inside a frame).
    void end_open_frames();
    void push_command(const rl_prim_command& command);
    // Waits until a command is there.
    rl_prim_command pop_command();
    // Writes the thread's state changes into the snapshot ring and queues
    // a state command (waits while the ring is full).
    void snapshot_state();

    const int32_t command_capacity = RL_PRIMITIVE_COMMANDS;
    const int32_t snapshot_size = RL_PRIMITIVE_SNAPSHOT_BYTES;
    const int32_t ring_vertex_size = RL_PRIMITIVE_RING_BYTES;
    const int32_t direct_upload_size = RL_PRIMITIVE_DIRECT_BYTES;
    bool initialised = false;
    // They count up and wrap; a command's slot is the counter modulo the
    // capacity, which divides 2^32.
    std::atomic<uint32_t> command_write{0};
    std::atomic<uint32_t> command_read{0};
    rl_prim_command* commands = nullptr;
    std::atomic<uint8_t*> snapshot_write{nullptr};
    std::atomic<uint8_t*> snapshot_read{nullptr};
    std::atomic<int32_t> pending_snapshots{0};
    uint8_t* snapshot_base = nullptr;
    std::atomic<int32_t> frames_in_flight{0};
    std::atomic<int32_t> frames_open{0};  // begin commands pushed without their end yet
    // The material id each type draws with; 0xFFFF for the types that draw
    // with the state's material and for a family whose technique is
    // missing.
    uint32_t type_material[RL_PRIMITIVE_TYPES];
    rl_prim_family_material families[RL_PRIMITIVE_FAMILIES];
    int32_t format_2d = -1;
    int32_t format_3d = -1;
    std::counting_semaphore<> command_signal{0};
    std::atomic<bool> consumer_waiting{false};  // the consumer is about to sleep on the signal
    rl_thread_state_slot<rl_primitive_renderer_state> states;
};

/// The calling thread's state, or null.
rl_primitive_renderer_state* rl_primitive_renderer_thread_state();
/// Sets the mode of the thread's state (0 direct, 1 queued).
void rl_primitive_renderer_set_mode(int32_t mode);
/// On: a thread on the shared state gets a private one; off: back to the
/// shared one.
void rl_primitive_renderer_use_private_state(bool on);

/// Opens a batch of a type (0-21) with a state word (applied unless -1);
/// an open batch is forgotten without drawing.
void rl_primitive_renderer_begin(int32_t type, const uint32_t* word);
/// The first of n zeroed vertices to fill, or null when no vertex memory
/// can be had (also without an open batch or for n below 1).
uint8_t* rl_primitive_renderer_reserve(int32_t n);
/// Draws (direct) or queues (queued) the batch and closes it.
rl_primitive_renderer_state* rl_primitive_renderer_end();
/// Applies a state word now (skipped while it is the one applied last and
/// no other state block came in between); -1 changes nothing.
void rl_primitive_renderer_apply_state_word(const uint32_t* word);
/// Clears the bound targets: colour bytes blue, green, red, alpha; flag bit
/// 0 colour, 1 depth (1.0), 2 stencil (0); -1 everything.
void rl_primitive_renderer_clear(const uint8_t color[4], uint32_t flags);
/// Ends the frames still open (see end_open_frames); nothing without a
/// primitive renderer. The main thread calls it before it waits for a
/// render thread that may be replaying; rl_shutdown calls it too.
void rl_primitive_renderer_shutdown();
