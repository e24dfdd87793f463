// The full-screen post-processing values of a frame: a plain record that the
// game's scene holds, that the game writes once per frame before the
// hand-over (its finalize render task) and that the frame pipeline reads
// after it. The fields are named after the game's request groups they come
// from (1 colour, 2 "b", 5 "c", 9 "a"; the others are never requested);
// lengths are in pixels of the back buffer. The defaults are what the game
// hands over on a 720-line back buffer without any request.
#pragma once

#include <cstdint>

struct rl_post_process_params {
    uint8_t color_flag = 1;  // group 1: its flag and last value
    float color_value = 0.0f;
    uint8_t b_flag = 0;  // group 2
    float b_amount = 10.0f;
    uint8_t group3_flag = 0;
    float group3_lengths[2] = {8.0f, 16.0f};
    float group3_values[4] = {0.5f, 3.5f, 4.5f, 50.0f};
    uint8_t group4_flag = 1;
    float group4_values[3] = {100.0f, 100.0f, 40.0f};  // the first a length
    int32_t c_id = -1;                                 // group 5, without its flag
    float c_length = 0.0f;
    float c_values[4] = {};
    float c_last = 0.0f;
    uint8_t group7_flag = 1;
    float group7_length = 20.0f;
    uint8_t group8_flag = 1;
    float group8_length = 35.5f;
    float group8_rows[3][4] = {
        {1.6666666f, -1.4166666f, 0.0f, 5.0f}, {5.0f, 0.0f, 5.0f, 5.0f}, {1.0f, 0.0f, 5.0f, 0.0f}};
    uint8_t a_flag = 0;  // group 9
    float a_value = 0.0f;
    uint8_t group10_flag = 0;
    float group10_values[3] = {};  // its first, second and fourth values
};
