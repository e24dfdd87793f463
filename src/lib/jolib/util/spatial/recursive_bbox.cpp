#include "lib/jolib/util/spatial/recursive_bbox.h"

#include <xmmintrin.h>

#include <atomic>
#include <cstring>

#include "lib/jolib/util/math/bbox.h"
#include "lib/jolib/util/math/intersect.h"
#include "lib/jolib/util/math/overlap.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/start/jolib.h"

namespace {

// ---- stored form ----

constexpr uint64_t k_header_size = 24;
constexpr uint64_t k_node_size = 40;
constexpr uint64_t k_node_min = 8;
constexpr uint64_t k_node_max = 20;
constexpr uint64_t k_node_link = 32;
static_assert(sizeof(void*) == 8, "the stored form holds 64-bit pointers");

int64_t node_count(const uint8_t* node)
{
    int64_t count = 0;
    std::memcpy(&count, node, sizeof count);
    return count;
}

uint8_t* node_link(const uint8_t* node)
{
    uint8_t* link = nullptr;
    std::memcpy(&link, node + k_node_link, sizeof link);
    return link;
}

void set_node_link(uint8_t* node, const void* link)
{
    std::memcpy(node + k_node_link, &link, sizeof link);
}

// ---- the builder ----

struct build_node {
    int64_t count;  // as in the stored form
    bbox box;
    build_node* children;  // interior: the pair
    uint32_t* items;       // leaf: indices into the input records
    uint32_t depth;
};

// One build at a time: the arrays below live in the default pool between
// recursive_bbox_begin and recursive_bbox_build.
struct builder_state {
    std::atomic<bool> busy{false};
    v_allocator* pool = nullptr;
    uint64_t mark = 0;
    uint32_t capacity = 0;
    uint32_t added = 0;
    uint64_t item_size = 0;
    recursive_bbox_input* inputs = nullptr;
    uint8_t* data = nullptr;
    build_node* root = nullptr;
    recursive_bbox_split_settings settings;
    uint32_t max_depth = 0;
};

builder_state g_builder;

float axis_value(const vector3& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

vector3 item_centre(const recursive_bbox_input& in)
{
    return {(in.min.x + in.max.x) * 0.5f, (in.min.y + in.max.y) * 0.5f, (in.min.z + in.max.z) * 0.5f};
}

void node_box_from_items(build_node* node)
{
    const int64_t n = node->count > 0 ? node->count : 0;
    if (n == 0) {
        node->box = bbox{};
        return;
    }
    const recursive_bbox_input& first = g_builder.inputs[node->items[0]];
    node->box = {first.min, first.max};
    for (int64_t i = 1; i < n; ++i) {
        const recursive_bbox_input& in = g_builder.inputs[node->items[i]];
        bbox_add_bbox(&node->box.min, &node->box.max, in.min, in.max);
    }
}

bool in_range(float v, float lo, float hi)
{
    return v >= lo && v <= hi;
}

// Returns false only when the default pool runs out.
bool split_node(build_node* node)
{
    if (node->depth > g_builder.max_depth) {
        g_builder.max_depth = node->depth;
    }
    const recursive_bbox_split_settings& s = g_builder.settings;
    const uint32_t n = static_cast<uint32_t>(node->count);
    // The query stacks hold one pending sibling per level: the depth stops
    // here whatever the items look like.
    if (node->count <= 0 || static_cast<int64_t>(s.min_items) >= node->count ||
        node->depth >= RECURSIVE_BBOX_MAX_DEPTH) {
        return true;
    }
    const bbox& box = node->box;
    const vector3 extent = box.max - box.min;
    int axis = 0;
    if (extent.z > extent.x && extent.z > extent.y) {
        axis = 2;
    } else if (extent.y > extent.x) {
        axis = 1;
    }
    for (int attempt = 0; attempt < 4; ++attempt, axis = (axis + 1) % 3) {
        if (!(axis_value(extent, axis) > s.min_extent)) {
            return true;
        }
        const float lo = axis_value(box.min, axis);
        const float hi = axis_value(box.max, axis);
        const float mid = (lo + hi) * 0.5f;
        const int a1 = (axis + 1) % 3;
        const int a2 = (axis + 2) % 3;
        // Centres in the upper half, its middle and maximum included, go to
        // the first child; everything else to the second.
        const auto goes_first = [&](const recursive_bbox_input& in) {
            const vector3 c = item_centre(in);
            return in_range(axis_value(c, axis), mid, hi) &&
                   in_range(axis_value(c, a1), axis_value(box.min, a1), axis_value(box.max, a1)) &&
                   in_range(axis_value(c, a2), axis_value(box.min, a2), axis_value(box.max, a2));
        };
        uint32_t first_count = 0;
        uint32_t straddlers = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const recursive_bbox_input& in = g_builder.inputs[node->items[i]];
            const bool upper = goes_first(in);
            if (upper) {
                ++first_count;
                straddlers += axis_value(in.min, axis) < mid ? 1u : 0u;
            } else {
                straddlers += axis_value(in.max, axis) > mid ? 1u : 0u;
            }
        }
        const uint32_t second_count = n - first_count;
        if (first_count == 0 || second_count == 0 ||
            static_cast<float>(straddlers) / static_cast<float>(first_count) > s.max_straddle_ratio ||
            static_cast<float>(straddlers) / static_cast<float>(second_count) > s.max_straddle_ratio) {
            continue;
        }
        v_allocator* const pool = g_builder.pool;
        auto* const pair = static_cast<build_node*>(pool->alloc(2 * sizeof(build_node), 8, __FILE__, __LINE__));
        auto* const first_items = static_cast<uint32_t*>(pool->alloc(first_count * 4ull, 4, __FILE__, __LINE__));
        auto* const second_items = static_cast<uint32_t*>(pool->alloc(second_count * 4ull, 4, __FILE__, __LINE__));
        if (pair == nullptr || first_items == nullptr || second_items == nullptr) {
            return false;
        }
        // The same classification again, now moving the items in order.
        uint32_t f = 0;
        uint32_t g = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t index = node->items[i];
            const bool upper = goes_first(g_builder.inputs[index]);
            if (upper) {
                first_items[f++] = index;
            } else {
                second_items[g++] = index;
            }
        }
        pair[0] = {static_cast<int64_t>(first_count), {}, nullptr, first_items, node->depth + 1};
        pair[1] = {static_cast<int64_t>(second_count), {}, nullptr, second_items, node->depth + 1};
        node->count = 0;
        node->children = pair;
        node->items = nullptr;
        node_box_from_items(&pair[0]);
        node_box_from_items(&pair[1]);
        return split_node(&pair[0]) && split_node(&pair[1]);
    }
    return true;
}

// Bytes the node's children and items take after the node itself.
uint64_t content_size(const build_node& node)
{
    if (node.count == 0) {
        return 2 * k_node_size + content_size(node.children[0]) + content_size(node.children[1]);
    }
    return node.count > 0 ? static_cast<uint64_t>(node.count) * g_builder.item_size : 0;
}

void write_node(uint8_t* at, const build_node& node)
{
    std::memcpy(at, &node.count, sizeof node.count);
    std::memcpy(at + k_node_min, &node.box.min, sizeof(vector3));
    std::memcpy(at + k_node_max, &node.box.max, sizeof(vector3));
    set_node_link(at, nullptr);
}

// Writes the content of `node` (stored at `at`) from *cursor on.
void write_content(uint8_t* block, uint64_t* cursor, uint8_t* at, const build_node& node)
{
    uint8_t* const content = block + *cursor;
    if (node.count == 0) {
        set_node_link(at, content);
        *cursor += 2 * k_node_size;
        write_node(content, node.children[0]);
        write_node(content + k_node_size, node.children[1]);
        write_content(block, cursor, content, node.children[0]);
        write_content(block, cursor, content + k_node_size, node.children[1]);
    } else if (node.count > 0) {
        set_node_link(at, content);
        for (int64_t i = 0; i < node.count; ++i) {
            std::memcpy(block + *cursor, g_builder.inputs[node.items[i]].data, g_builder.item_size);
            *cursor += g_builder.item_size;
        }
    }
}

void end_build()
{
    if (g_builder.pool != nullptr) {
        g_builder.pool->release_to(g_builder.mark, __FILE__, __LINE__);
    }
    g_builder.pool = nullptr;
    g_builder.inputs = nullptr;
    g_builder.data = nullptr;
    g_builder.root = nullptr;
    g_builder.capacity = 0;
    g_builder.added = 0;
    g_builder.busy.store(false, std::memory_order_release);
}

// ---- relocation ----

struct relocation {
    uint8_t* block;
    uint64_t size;
    uint64_t item_size;
    uint64_t cursor;
    uint64_t depth;
    bool write;
    recursive_bbox_item_fn item_fn;
    void* user;
};

// Walks the content of the node at `at` in the compact order. The first pass
// (write false) only checks that everything lies inside the block; the
// second rebuilds the links.
bool relocate_content(relocation* r, uint8_t* at, uint64_t depth)
{
    if (depth > r->depth) {
        r->depth = depth;
    }
    const int64_t count = node_count(at);
    const uint64_t room = r->size - r->cursor;
    uint8_t* const content = r->block + r->cursor;
    if (count < 0) {
        if (r->write) {
            set_node_link(at, nullptr);
        }
        return true;
    }
    if (count > 0) {
        if (static_cast<uint64_t>(count) > room / r->item_size) {
            return false;
        }
        r->cursor += static_cast<uint64_t>(count) * r->item_size;
        if (r->write) {
            set_node_link(at, content);
            if (r->item_fn != nullptr) {
                for (int64_t i = 0; i < count; ++i) {
                    r->item_fn(content + static_cast<uint64_t>(i) * r->item_size, r->user);
                }
            }
        }
        return true;
    }
    if (depth + 1 > RECURSIVE_BBOX_MAX_DEPTH || room < 2 * k_node_size) {
        return false;
    }
    r->cursor += 2 * k_node_size;
    if (r->write) {
        set_node_link(at, content);
    }
    return relocate_content(r, content, depth + 1) && relocate_content(r, content + k_node_size, depth + 1);
}

// Clears the links below `node` (an interior node's children lie at its
// link) and then its own.
void clear_links(uint8_t* node)
{
    uint8_t* const link = node_link(node);
    if (node_count(node) == 0 && link != nullptr) {
        clear_links(link);
        clear_links(link + k_node_size);
    }
    set_node_link(node, nullptr);
}

// ---- queries ----

const __m128 k_xyz_mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));

void load_node_box(const uint8_t* node, aligned_bbox* box)
{
    // Each load takes the three floats and the four bytes after them; lane 3
    // is cleared so that it takes no part.
    _mm_store_ps(&box->min.x, _mm_and_ps(_mm_loadu_ps(reinterpret_cast<const float*>(node + k_node_min)), k_xyz_mask));
    _mm_store_ps(&box->max.x, _mm_and_ps(_mm_loadu_ps(reinterpret_cast<const float*>(node + k_node_max)), k_xyz_mask));
}

__m128 load_point(const vector3& v)
{
    return _mm_set_ps(0.0f, v.z, v.y, v.x);
}

// The query walk. `test(box, query_data)` says whether a box passes and may
// fill the data handed to visit.
template <class Test>
bool walk(const recursive_bbox& tree, recursive_bbox_item_box_fn item_box, recursive_bbox_visit_fn visit, void* user,
          bool with_data, const Test& test)
{
    // Every pushed pair adds one pending sibling per level below the root:
    // depth + 1 entries are enough for any tree built or relocated here.
    const uint8_t* stack[RECURSIVE_BBOX_MAX_DEPTH + 1];
    int top = 0;
    if (tree.root == nullptr) {
        return true;
    }
    stack[top++] = reinterpret_cast<const uint8_t*>(tree.root);
    const uint64_t item_size = tree.item_size;
    aligned_bbox box;
    vector3 query_data{};
    while (top > 0) {
        const uint8_t* const node = stack[--top];
        load_node_box(node, &box);
        if (!test(box, &query_data)) {
            continue;
        }
        const int64_t count = node_count(node);
        const uint8_t* const link = node_link(node);
        if (count == 0) {
            if (top + 2 > static_cast<int>(RECURSIVE_BBOX_MAX_DEPTH + 1)) {
                continue;  // deeper than any tree built or relocated here
            }
            stack[top++] = link;
            stack[top++] = link + k_node_size;
            continue;
        }
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* const item = link + static_cast<uint64_t>(i) * item_size;
            vector3 lo;
            vector3 hi;
            if (!item_box(item, &lo, &hi, user)) {
                continue;
            }
            aligned_bbox item_bounds{{lo.x, lo.y, lo.z, 0.0f}, {hi.x, hi.y, hi.z, 0.0f}};
            if (test(item_bounds, &query_data) && !visit(item, user, with_data ? &query_data : nullptr)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool recursive_bbox_begin(uint32_t item_count, uint64_t item_size)
{
    v_allocator* const pool = jolib_default_pool();
    if (item_size == 0 || pool == nullptr || !pool->is_stack_pool()) {
        return false;
    }
    if (g_builder.busy.exchange(true, std::memory_order_acquire)) {
        return false;
    }
    g_builder.pool = pool;
    g_builder.mark = pool->set_mark();
    g_builder.capacity = item_count;
    g_builder.added = 0;
    g_builder.item_size = item_size;
    // The data array is item_count x item_size bytes: refuse a product that
    // does not fit in 64 bits rather than allocate a wrapped size.
    if (item_count != 0 && item_size > UINT64_MAX / item_count) {
        end_build();
        return false;
    }
    const uint64_t n = item_count;
    g_builder.root = static_cast<build_node*>(pool->alloc(sizeof(build_node), 8, __FILE__, __LINE__));
    auto* const root_items = static_cast<uint32_t*>(pool->alloc(n * 4, 4, __FILE__, __LINE__));
    g_builder.inputs =
        static_cast<recursive_bbox_input*>(pool->alloc(n * sizeof(recursive_bbox_input), 16, __FILE__, __LINE__));
    g_builder.data = static_cast<uint8_t*>(pool->alloc(n * item_size, 16, __FILE__, __LINE__));
    if (g_builder.root == nullptr || root_items == nullptr || g_builder.inputs == nullptr ||
        g_builder.data == nullptr) {
        end_build();
        return false;
    }
    if (n != 0) {
        std::memset(static_cast<void*>(g_builder.inputs), 0, n * sizeof(recursive_bbox_input));
    }
    *g_builder.root = {-1, {}, nullptr, root_items, 0};
    return true;
}

bool recursive_bbox_building()
{
    return g_builder.busy.load(std::memory_order_acquire);
}

bool recursive_bbox_add(const recursive_bbox_input& input)
{
    if (!recursive_bbox_building() || g_builder.pool == nullptr || g_builder.added >= g_builder.capacity ||
        input.data == nullptr) {
        return false;
    }
    const uint32_t index = g_builder.added++;
    uint8_t* const copy = g_builder.data + uint64_t{index} * g_builder.item_size;
    std::memcpy(copy, input.data, g_builder.item_size);
    recursive_bbox_input& stored = g_builder.inputs[index];
    stored.min = input.min;
    stored.max = input.max;
    stored.data = copy;
    g_builder.root->items[index] = index;
    g_builder.root->count = g_builder.added;
    return true;
}

recursive_bbox* recursive_bbox_build(uint64_t* size, const recursive_bbox_split_settings* settings,
                                     v_allocator* allocator)
{
    *size = 0;
    if (!recursive_bbox_building() || g_builder.pool == nullptr) {
        return nullptr;
    }
    // The block must outlive the release of the default pool to the build's
    // mark, which would take back a block allocated there.
    if (allocator == nullptr || allocator == g_builder.pool) {
        end_build();
        return nullptr;
    }
    g_builder.settings = settings != nullptr ? *settings : recursive_bbox_split_settings{};
    g_builder.max_depth = 0;
    build_node& root = *g_builder.root;
    node_box_from_items(&root);
    if (!split_node(&root)) {
        end_build();
        return nullptr;
    }
    const uint64_t total = k_header_size + k_node_size + content_size(root);
    auto* const block = static_cast<uint8_t*>(allocator->alloc(total, 16, __FILE__, __LINE__));
    if (block == nullptr) {
        end_build();
        return nullptr;
    }
    auto* const tree = reinterpret_cast<recursive_bbox*>(block);
    tree->item_size = g_builder.item_size;
    tree->depth = g_builder.max_depth;
    tree->root = reinterpret_cast<recursive_bbox_node*>(block + k_header_size);
    write_node(block + k_header_size, root);
    uint64_t cursor = k_header_size + k_node_size;
    write_content(block, &cursor, block + k_header_size, root);
    end_build();
    *size = total;
    return tree;
}

recursive_bbox* recursive_bbox_relocate(void* block, uint64_t block_size, uint64_t* offset,
                                        recursive_bbox_item_fn item_fn, void* user)
{
    if (block == nullptr || offset == nullptr || *offset > block_size ||
        block_size - *offset < k_header_size + k_node_size) {
        return nullptr;
    }
    auto* const base = static_cast<uint8_t*>(block);
    uint8_t* const header = base + *offset;
    // The header is handed out as a recursive_bbox: it must be aligned as one.
    if (reinterpret_cast<uintptr_t>(header) % alignof(recursive_bbox) != 0) {
        return nullptr;
    }
    auto* const tree = reinterpret_cast<recursive_bbox*>(header);
    if (tree->item_size == 0) {
        return nullptr;
    }
    uint8_t* const root = header + k_header_size;
    relocation r{base, block_size, tree->item_size, *offset + k_header_size + k_node_size, 0, false, nullptr, nullptr};
    if (!relocate_content(&r, root, 0)) {
        return nullptr;
    }
    const uint64_t end = r.cursor;
    r = {base, block_size, tree->item_size, *offset + k_header_size + k_node_size, 0, true, item_fn, user};
    relocate_content(&r, root, 0);
    tree->depth = r.depth;
    tree->root = reinterpret_cast<recursive_bbox_node*>(root);
    *offset = end;
    return tree;
}

void recursive_bbox_clear_links(recursive_bbox* tree)
{
    if (tree == nullptr || tree->root == nullptr) {
        return;
    }
    clear_links(reinterpret_cast<uint8_t*>(tree->root));
    tree->root = nullptr;
}

bool recursive_bbox_query_box(const recursive_bbox& tree, const vector3& min, const vector3& max,
                              recursive_bbox_item_box_fn item_box, recursive_bbox_visit_fn visit, void* user)
{
    const __m128 qmin = load_point(min);
    const __m128 qmax = load_point(max);
    return walk(tree, item_box, visit, user, false, [qmin, qmax](const aligned_bbox& box, vector3*) {
        const __m128 lo = _mm_load_ps(&box.min.x);
        const __m128 hi = _mm_load_ps(&box.max.x);
        const __m128 ok = _mm_and_ps(_mm_cmple_ps(qmin, hi), _mm_cmple_ps(lo, qmax));
        return (_mm_movemask_ps(ok) & 7) == 7;
    });
}

bool recursive_bbox_query_circle_xz(const recursive_bbox& tree, const vector3& centre, float radius,
                                    recursive_bbox_item_box_fn item_box, recursive_bbox_visit_fn visit, void* user)
{
    const __m128 c = load_point(centre);
    return walk(tree, item_box, visit, user, false,
                [c, radius](const aligned_bbox& box, vector3*) { return bbox_circle_overlap_xz(c, radius, box); });
}

bool recursive_bbox_query_point(const recursive_bbox& tree, const vector3& point, recursive_bbox_item_box_fn item_box,
                                recursive_bbox_visit_fn visit, void* user)
{
    const __m128 p = load_point(point);
    return walk(tree, item_box, visit, user, false,
                [p](const aligned_bbox& box, vector3*) { return aligned_bbox_contains_point(p, box); });
}

bool recursive_bbox_query_segment(const recursive_bbox& tree, const vector3& start, const vector3& end,
                                  recursive_bbox_item_box_fn item_box, recursive_bbox_visit_fn visit, void* user)
{
    const __m128 a = load_point(start);
    const __m128 b = load_point(end);
    return walk(tree, item_box, visit, user, true, [a, b](const aligned_bbox& box, vector3* entry) {
        __m128 hit;
        if (!aligned_bbox_segment_hit(&hit, box, a, b)) {
            return false;
        }
        alignas(16) float f[4];
        _mm_store_ps(f, hit);
        *entry = {f[0], f[1], f[2]};
        return true;
    });
}

bool recursive_bbox_query_sphere(const recursive_bbox& tree, const vector3& centre, float radius,
                                 recursive_bbox_item_box_fn item_box, recursive_bbox_visit_fn visit, void* user)
{
    const __m128 c = load_point(centre);
    return walk(tree, item_box, visit, user, false,
                [c, radius](const aligned_bbox& box, vector3*) { return bbox_sphere_overlap(c, radius, box); });
}

bool recursive_bbox_query_shell(const recursive_bbox& tree, const vector3& centre, float outer_radius,
                                float inner_radius, recursive_bbox_item_box_fn item_box, recursive_bbox_visit_fn visit,
                                void* user)
{
    if (inner_radius == 0.0f) {
        return recursive_bbox_query_sphere(tree, centre, outer_radius, item_box, visit, user);
    }
    const __m128 c = load_point(centre);
    return walk(tree, item_box, visit, user, false, [c, inner_radius, outer_radius](const aligned_bbox& box, vector3*) {
        return bbox_sphere_shell_overlap(c, inner_radius, outer_radius, box);
    });
}
