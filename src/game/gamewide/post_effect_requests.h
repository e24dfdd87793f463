// The frame's post-effect requests: ten groups of full-screen values, each
// led by a priority (-1: nothing requested this frame) and a flag byte.
// Features request groups 1 (colour), 2 ("b"), 5 ("c") and 9 ("a") every
// frame they want them; the others always keep their reset values. A request
// replaces its group only with a priority strictly above the stored one. The
// effects' finalize task applies the block once per frame and resets it, so
// a request holds for one frame. Main thread only.
#pragma once

#include <cstdint>

struct post_effect_color_request {
    int32_t priority = -1;
    uint8_t flag = 1;
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float intensity = 1.0f;
    float factor = 1.0f;  // kept but not handed over
    float saturation = 1.0f;
    float value = 0.0f;
};

/// Groups 2, 7 and 9: a flag and one value.
struct post_effect_value_request {
    int32_t priority = -1;
    uint8_t flag = 0;
    float value = 0.0f;
};

struct post_effect_c_request {
    int32_t priority = -1;
    uint8_t flag = 1;
    int32_t id = -1;
    float first = 0.0f;
    float values[4] = {};
    float last = 0.0f;
};

struct post_effect_group3 {
    int32_t priority = -1;
    uint8_t flag = 0;
    float lengths[2] = {8.0f, 16.0f};
    float values[4] = {0.5f, 3.5f, 4.5f, 50.0f};
};

struct post_effect_group4 {
    int32_t priority = -1;
    uint8_t flag = 1;
    float values[3] = {100.0f, 100.0f, 40.0f};
};

struct post_effect_group6 {
    int32_t priority = -1;
    uint8_t flag = 0;
    float values[12] = {5.0f, 64.0f, 10.0f, 30.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f};
};

struct post_effect_group8 {
    int32_t priority = -1;
    uint8_t flag = 1;
    float length = 35.5f;
    float values[12] = {1.6666666f, -1.4166666f, 0.0f, 5.0f, 5.0f, 0.0f, 5.0f, 5.0f, 1.0f, 0.0f, 5.0f, 0.0f};
};

struct post_effect_group10 {
    int32_t priority = -1;
    uint8_t flag = 0;
    float values[4] = {};
};

/// The ten groups in order; a default-built block holds the reset values.
struct post_effect_requests {
    post_effect_color_request color;                 // 1
    post_effect_value_request b{-1, 0, 10.0f};       // 2
    post_effect_group3 group3;                       // 3
    post_effect_group4 group4;                       // 4
    post_effect_c_request c;                         // 5
    post_effect_group6 group6;                       // 6
    post_effect_value_request group7{-1, 1, 20.0f};  // 7
    post_effect_group8 group8;                       // 8
    post_effect_value_request a;                     // 9
    post_effect_group10 group10;                     // 10
};

void post_effect_request_color(const post_effect_color_request& request);
void post_effect_request_b(const post_effect_value_request& request);
void post_effect_request_c(const post_effect_c_request& request);
void post_effect_request_a(const post_effect_value_request& request);
/// Every group back to its reset values, every priority -1.
void post_effect_requests_reset();
/// The block as requested so far this frame.
const post_effect_requests& post_effect_requests_get();
