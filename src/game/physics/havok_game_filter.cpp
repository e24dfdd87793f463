#include "game/physics/havok_game_filter.h"

#include <cstdlib>
#include <cstring>

#include "game/objects/general_movers.h"
#include "game/objects/humans/human.h"
#include "game/objects/humans/human_movement_queries.h"
#include "game/objects/object_handle.h"
#include "game/objects/projectiles.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_raycast.h"
#include "game/vehicle/vehicle.h"

namespace {

uint32_t g_layer_matrix[HAVOK_LAYER_MATRIX_WORDS];

// Which layers collide, row by row, as the game fixes them (each row lists
// its whole set; the table is symmetric). The fill reproduces it.
const char* const k_layer_rows[HAVOK_LAYER_COUNT] = {
    "0-127",                                                                                      // 0
    "0-1, 3-127",                                                                                 // 1
    "0",                                                                                          // 2
    "0-1, 5, 7, 9, 13, 16-23, 25, 28, 56, 58, 60-61, 67-69",                                      // 3
    "0-1, 9, 17, 32, 36, 38, 58, 62, 65, 92, 94, 97-98, 100, 102-103, 105, 107-108, 113",         // 4
    "0-1, 3, 9, 17, 29, 58",                                                                      // 5
    "0-1, 7, 9, 13, 17-23, 25, 28, 56, 58, 60-62, 67-69, 92, 94, 97-98, 100, 102-103, 105, 113",  // 6
    "0-1, 3, 6, 9, 17, 44-46, 50, 58, 72, 93, 111",                                               // 7
    "0-1, 9, 17, 58-59, 65, 108",                                                                 // 8
    "0-1, 3-12, 14-16, 19-23, 25-26, 28-38, 40-57, 59-61, 63-80, 82-91, 93, 95-99, 101, 104, 106-108, "
    "111-112",  // 9
    "0-1, 9-11, 13, 15, 17, 19-20, 24-25, 27-28, 31-32, 35-41, 43-44, 49, 53-54, 56, 58, 60-61, 63-64, "
    "67-69, 72-74, 80, 83, 91, 111",  // 10
    "0-1, 9-11, 13, 17, 19-20, 23, 25, 28, 30-32, 35-41, 43-46, 49, 53-54, 56, 58, 60-64, 67-69, 72-74, "
    "80, 83, 91-92, 94, 97-98, 100, 102-103, 105, 107, 110-111, 113",  // 11
    "0-1, 9, 17, 44, 58, 111",                                         // 12
    "0-1, 3, 6, 10-11, 13, 15, 17, 20, 24-25, 27, 31-32, 35-38, 41, 43-47, 49, 53, 56, 58, 60-65, 67, 69, "
    "72, 74, 76, 81, 83, 91-94, 98-100, 102-103, 105, 107-108, 111-113",                 // 13
    "0-1, 9, 31-32, 37-41, 62, 81, 92, 94, 100, 102, 105, 108",                          // 14
    "0-1, 9-10, 13, 17, 31-32, 35-41, 58, 62, 92, 94, 100, 102-103, 105, 108, 112-113",  // 15
    "0-1, 3, 9, 17, 44-46, 58, 63, 72, 74, 76, 81, 93, 107, 111",                        // 16
    "0-1, 3-8, 10-13, 15-17, 19-23, 25-26, 28-38, 40-58, 60-61, 63-72, 74-80, 82-91, 93, 95-99, 101, 104, "
    "106-108, 111-112",        // 17
    "0-1, 3, 6, 29, 93, 107",  // 18
    "0-1, 3, 6, 9-11, 17, 24, 27, 31-32, 35-38, 40-41, 43-44, 46-47, 49, 53, 58, 60-65, 67, 69, 72, 74, "
    "76, 81, 83, 91-94, 98, 100, 102-103, 105, 107-108, 111-113",  // 19
    "0-1, 3, 6, 9-11, 13, 17, 20, 24-25, 27-28, 31-32, 35-38, 40-41, 43-44, 46-47, 49, 53, 56, 58, 62-65, "
    "72, 74, 76, 81, 83, 91-94, 98, 100, 102-103, 105, 107-108, 111-113",  // 20
    "0-1, 3, 6, 9, 17, 29, 44, 47, 49, 58, 72, 74, 93, 107, 112",          // 21
    "0-1, 3, 6, 9, 17, 41, 44-46, 58, 63-64, 72, 76, 81, 93, 111-112",     // 22
    "0-1, 3, 6, 9, 11, 17, 41, 44-46, 56, 58, 62-64, 72, 76, 81, 92-94, 98, 100, 102-103, 105, 108, "
    "111-113",                                                                     // 23
    "0-1, 10, 13, 19-20, 24, 27, 62, 81, 92, 94, 98, 100, 102-103, 105, 112-113",  // 24
    "0-1, 3, 6, 9-11, 13, 17, 20, 28, 31-32, 35-41, 43-44, 47, 49, 53, 56, 58, 60-65, 67-69, 72, 74, 76, "
    "81, 83, 91, 93-94, 98, 100, 102-103, 105, 107-108, 111-113",              // 25
    "0-1, 9, 17, 58, 72, 74, 112",                                             // 26
    "0-1, 10, 13, 19-20, 24, 27, 62, 92, 94, 98, 100, 102-103, 105, 112-113",  // 27
    "0-1, 3, 6, 9-11, 17, 20, 25, 31-32, 35-41, 43-44, 47, 49, 53, 57-59, 61-65, 69, 72, 74, 76, 81, 83, "
    "91-94, 98, 100, 102-103, 105, 107-108, 111-113",                          // 28
    "0-1, 5, 9, 17-18, 21, 58, 107",                                           // 29
    "0-1, 9, 11, 17, 58, 62, 65, 92, 94, 97-98, 100, 102-103, 105, 108, 113",  // 30
    "0-1, 9-11, 13-15, 17, 19-20, 25, 28, 35-41, 43-44, 46, 48-49, 52-54, 56, 58, 60-64, 67-69, 71-74, 80, "
    "83, 91-92, 94, 97-98, 100, 102-103, 105, 110-111, 113-114",  // 31
    "0-1, 4, 9-11, 13-15, 17, 19-20, 25, 28, 35-41, 43-44, 46, 48-49, 52-54, 56, 58, 60-64, 67-69, 71-74, "
    "80, 83, 91-92, 94, 97-98, 100, 102-103, 105, 110-111, 113-114",  // 32
    "0-1, 9, 17, 33-34, 37-41, 43-46, 58, 62, 65, 73-74, 92, 94, 97-98, 100, 102-103, 105, 107-108, 111, "
    "113",  // 33
    "0-1, 9, 17, 33-34, 37-41, 43-46, 58, 62, 65, 73-74, 92, 94, 97-98, 100, 102-103, 105, 107-108, 111, "
    "113",  // 34
    "0-1, 9-11, 13, 15, 17, 19-20, 25, 28, 31-32, 37-41, 43-44, 46, 49, 52-54, 56, 58, 60-64, 67-69, "
    "71-74, 77, 80, 83-85, 91-92, 94, 97-98, 100, 102-103, 106, 110-111, 113-114",  // 35
    "0-1, 4, 9-11, 13, 15, 17, 19-20, 25, 28, 31-32, 37-41, 43-44, 46, 49, 52-54, 56, 58, 60-64, 67-69, "
    "71-74, 77, 80, 83-85, 91-92, 94, 97-98, 100, 102-103, 106, 110-111, 113-114",  // 36
    "0-1, 9-11, 13-15, 17, 19-20, 25, 28, 31-41, 43-46, 48-49, 52-54, 56, 58, 60-65, 67-69, 71-74, 77, 80, "
    "83, 91-92, 94, 97, 100, 102-103, 105-108, 110-111, 113-114",  // 37
    "0-1, 4, 9-11, 13-15, 17, 19-20, 25, 28, 31-41, 43-44, 46, 48-49, 52-54, 56, 58, 60-65, 67-69, 71-74, "
    "77, 80, 83, 91-92, 94, 97, 100, 102-103, 105-108, 110-111, 113-114",  // 38
    "0-1, 10-11, 14-15, 25, 28, 31-41, 43-44, 46, 48-49, 52-54, 56, 61-65, 68-69, 71-74, 77, 80, 83, "
    "91-92, 94, 97, 100, 102-103, 105-108, 110-111, 113-114",  // 39
    "0-1, 9-11, 14-15, 17, 19-20, 25, 28, 31-41, 43-44, 48-49, 52-54, 56, 58, 60-65, 67-69, 71-74, 77, 80, "
    "83, 91-92, 94, 97, 100, 102-103, 105-108, 110-111, 113-114",  // 40
    "0-1, 9-11, 13-15, 17, 19-20, 22-23, 25, 28, 31-41, 43-44, 48-49, 52-54, 56, 58, 60-65, 67-69, 71-74, "
    "77, 80, 83, 91-92, 94, 97, 100, 102-103, 105-108, 110-111, 113-114",  // 41
    "0-1, 9, 17, 58, 78",                                                  // 42
    "0-1, 9-11, 13, 17, 19-20, 25, 28, 31-41, 43-44, 49, 53-54, 56, 58, 60-65, 67-69, 72-74, 80, 83, "
    "91-92, 94, 97-98, 100, 102, 105, 108, 110-111",  // 43
    "0-1, 7, 9-13, 16-17, 19-23, 25, 28, 31-41, 43-44, 49, 53-54, 56, 58, 62-64, 74, 91-92, 94, 97-98, "
    "100, 102-103, 105, 113",  // 44
    "0-1, 7, 9, 11, 13, 16-17, 22-23, 33-34, 37, 53-54, 58, 63-64, 67-69, 92, 94, 97-98, 100, 102-103, "
    "105, 113",  // 45
    "0-1, 7, 9, 11, 13, 16-17, 19-20, 22-23, 31-39, 53-54, 56, 58, 60-64, 67-69, 92, 94, 97-98, 100, "
    "102-103, 105-106, 113",                  // 46
    "0-1, 9, 13, 17, 19-21, 25, 28, 56, 58",  // 47
    "0-1, 9, 17, 31-32, 37-41, 58",           // 48
    "0-1, 9-11, 13, 17, 19-21, 25, 28, 31-32, 35-41, 43-44, 49, 53-54, 56, 58, 62, 74, 91-92, 94, 97-98, "
    "100, 102-103, 105, 113",             // 49
    "0-1, 7, 9, 17, 58, 60-61, 67-69",    // 50
    "0-1, 9, 17, 58, 65, 108",            // 51
    "0-1, 9, 17, 31-32, 35-41, 58, 108",  // 52
    "0-1, 9-11, 13, 17, 19-20, 25, 28, 31-32, 35-41, 43-46, 49, 53-54, 56, 58, 60-65, 67-69, 72-74, 80, "
    "83, 91-92, 94, 97-98, 100, 102-103, 105, 107-108, 110-111, 113",  // 53
    "0-1, 9-11, 17, 31-32, 35-41, 43-46, 49, 53-54, 58, 60-65, 67-69, 72-74, 80, 83, 91-92, 94, 97-98, "
    "100, 102-103, 105, 107-108, 110-111, 113",  // 54
    "0-1, 9, 17, 58, 108",                       // 55
    "0-1, 3, 6, 9-11, 13, 17, 20, 23, 25, 31-32, 35-41, 43-44, 46-47, 49, 53, 56-65, 67, 69, 72, 74, 76, "
    "81, 83, 91-94, 98, 100, 102-103, 105, 107-108, 111-113",          // 56
    "0-1, 9, 17, 28, 56, 58, 62, 80, 83, 92, 94, 100, 102, 105, 108",  // 57
    "0-1, 3-8, 10-13, 15-17, 19-23, 25-26, 28-38, 40-61, 63-72, 74-80, 82-91, 93, 95-99, 101, 104, "
    "106-108, 111-112",                                   // 58
    "0-1, 8-9, 28, 56, 58, 60-62, 80, 83, 92, 109, 113",  // 59
    "0-1, 3, 6, 9-11, 13, 17, 19, 25, 31-32, 35-38, 40-41, 43, 46, 50, 53-54, 56, 58-65, 67, 69, 74, "
    "91-92, 94, 97, 100, 102-103, 105, 107-108, 111-113",  // 60
    "0-1, 3, 6, 9-11, 13, 17, 19, 25, 28, 31-32, 35-41, 43, 46, 50, 53-54, 56, 58-61, 63-65, 67, 69, 74, "
    "91, 97, 107-108, 112",  // 61
    "0-1, 4, 6, 11, 13-15, 19-20, 23-25, 27-28, 30-41, 43-44, 46, 49, 53-54, 56-57, 59-60, 62-65, 67-68, "
    "72-74, 80, 83-86, 91-92, 94, 97-98, 100, 102-103, 105-108, 111, 113",  // 62
    "0-1, 9-11, 13, 16-17, 19-20, 22-23, 25, 28, 31-32, 35-41, 43-46, 53-54, 56, 58, 60-64, 67-69, 74, "
    "92-94, 97-98, 100, 102-103, 105, 107-108, 111, 113",  // 63
    "0-1, 9-11, 13, 17, 19-20, 22-23, 25, 28, 31-32, 35-41, 43-46, 53-54, 56, 58, 60-64, 67-69, 74, 92-94, "
    "97-98, 100, 102-103, 105, 107-108, 111, 113",  // 64
    "0-1, 4, 8-9, 13, 17, 19-20, 25, 28, 30, 33-34, 37-41, 43, 51, 53-54, 56, 58, 60-62, 65, 67-69, 71-75, "
    "80, 83-85, 88-92, 94, 97-98, 100, 102, 105-106, 108, 114",  // 65
    "0-1, 9, 17, 58, 88",                                        // 66
    "0-1, 3, 6, 9-11, 13, 17, 19, 25, 31-32, 35-38, 40-41, 43, 45-46, 50, 53-54, 56, 58, 60-65, 67, 69, "
    "74, 91-92, 94, 97, 99-100, 102-103, 105, 107-108, 111-113",  // 67
    "0-1, 3, 6, 9-11, 17, 25, 31-32, 35-41, 43, 45-46, 50, 53-54, 58, 62-65, 68, 74, 91-92, 94, 97, 100, "
    "102-103, 105, 107-108, 112-113",  // 68
    "0-1, 3, 6, 9-11, 13, 17, 19, 25, 28, 31-32, 35-41, 43, 45-46, 50, 53-54, 56, 58, 60-61, 63-65, 67, "
    "69, 74, 91, 107-108, 112",                   // 69
    "0-1, 9, 17, 58, 79",                         // 70
    "0-1, 9, 17, 31-32, 35-41, 58, 65, 107-108",  // 71
    "0-1, 7, 9-11, 13, 16-17, 19-23, 25-26, 28, 31-32, 35-41, 43, 53-54, 56, 58, 62, 65, 72-74, 80, 83, "
    "91-92, 94, 97-98, 100, 102-105, 107-108, 113",                                                      // 72
    "0-1, 9-11, 31-41, 43, 53-54, 62, 65, 72-74, 80, 83, 91-92, 94, 97-98, 100, 102-105, 107-108, 113",  // 73
    "0-1, 9-11, 13, 16-17, 19-21, 25-26, 28, 31-41, 43-44, 49, 53-54, 56, 58, 60-65, 67-69, 72-74, 80, 83, "
    "91-92, 94, 97-98, 100, 102-105, 108, 113",         // 74
    "0-1, 9, 17, 58, 65, 107-108",                      // 75
    "0-1, 9, 13, 16-17, 19-20, 22-23, 25, 28, 56, 58",  // 76
    "0-1, 9, 17, 35-41, 58",                            // 77
    "0-1, 9, 17, 42, 58",                               // 78
    "0-1, 9, 17, 58, 70",                               // 79
    "0-1, 9-11, 17, 31-32, 35-41, 43, 53-54, 57-59, 62, 65, 72-74, 80, 83, 91-92, 94, 97-98, 100, 102-103, "
    "105, 107-108, 113",                     // 80
    "0-1, 13-14, 16, 19-20, 22-25, 28, 56",  // 81
    "0-1, 9, 17, 58, 101",                   // 82
    "0-1, 9-11, 13, 17, 19-20, 25, 28, 31-32, 35-41, 43, 53-54, 56-59, 62, 65, 72-74, 80, 83, 91-92, 94, "
    "97-98, 100, 102-103, 105, 107-108, 113",                                     // 83
    "0-1, 9, 17, 35-36, 58, 62, 65, 92, 94, 97-98, 100, 102-103, 105, 108, 113",  // 84
    "0-1, 9, 17, 35-36, 58, 62, 65, 92, 94, 97-98, 102, 105, 108",                // 85
    "0-1, 9, 17, 58, 62, 92, 94, 97-98, 100, 102-105, 113",                       // 86
    "0-1, 9, 17, 58, 107",                                                        // 87
    "0-1, 9, 17, 58, 65-66, 108",                                                 // 88
    "0-1, 9, 17, 58, 65, 107-108",                                                // 89
    "0-1, 9, 17, 58, 65, 108",                                                    // 90
    "0-1, 9-11, 13, 17, 19-20, 25, 28, 31-32, 35-41, 43-44, 49, 53-54, 56, 58, 60-62, 65, 67-69, 72-74, "
    "80, 83, 91-92, 94, 97-98, 100, 102-103, 105, 107-108, 111, 113",  // 91
    "0-1, 4, 6, 11, 13-15, 19-20, 23-24, 27-28, 30-41, 43-46, 49, 53-54, 56-57, 59-60, 62-65, 67-68, "
    "72-74, 80, 83-86, 91-92, 94, 97-98, 102-103, 105-108, 110-111, 113",  // 92
    "0-1, 7, 9, 13, 16-23, 25, 28, 56, 58, 63-64",                         // 93
    "0-1, 4, 6, 11, 13-15, 19-20, 23-25, 27-28, 30-41, 43-46, 49, 53-54, 56-57, 60, 62-65, 67-68, 72-74, "
    "80, 83-86, 91-92, 94, 97-98, 100, 102-103, 105-108, 110-111, 113",  // 94
    "0-1, 9, 17, 58, 108",                                               // 95
    "0-1, 9, 17, 58, 107-108",                                           // 96
    "0-1, 4, 6, 9, 11, 17, 30-41, 43-46, 49, 53-54, 58, 60-65, 67-68, 72-74, 80, 83-86, 91-92, 94, 97-98, "
    "100, 102-103, 105-108, 110-111, 113",  // 97
    "0-1, 4, 6, 9, 11, 13, 17, 19-20, 23-25, 27-28, 30-36, 43-46, 49, 53-54, 56, 58, 62-65, 72-74, 80, "
    "83-86, 91-92, 94, 97-98, 100, 102-103, 105-108, 110-111, 113",  // 98
    "0-1, 9, 13, 17, 58, 67, 104",                                   // 99
    "0-1, 4, 6, 11, 13-15, 19-20, 23-25, 27-28, 30-41, 43-46, 49, 53-54, 56-57, 60, 62-65, 67-68, 72-74, "
    "80, 83-84, 86, 91, 94, 97-98, 100, 102, 105-108, 110-111",  // 100
    "0-1, 9, 17, 58, 82",                                        // 101
    "0-1, 4, 6, 11, 13-15, 19-20, 23-25, 27-28, 30-41, 43-46, 49, 53-54, 56-57, 60, 62-65, 67-68, 72-74, "
    "80, 83-86, 91-92, 94, 97-98, 100, 102-103, 105-107, 110-111, 113",  // 102
    "0-1, 4, 6, 11, 13, 15, 19-20, 23-25, 27-28, 30-41, 44-46, 49, 53-54, 56, 60, 62-64, 67-68, 72-74, 80, "
    "83-84, 86, 91-92, 94, 97-98, 102-103, 105, 107-108, 110-111, 113",  // 103
    "0-1, 9, 17, 58, 72-74, 86, 99, 110",                                // 104
    "0-1, 4, 6, 11, 13-15, 19-20, 23-25, 27-28, 30-34, 37-41, 43-46, 49, 53-54, 56-57, 60, 62-65, 67-68, "
    "72-74, 80, 83-86, 91-92, 94, 97-98, 100, 102-103, 105-106, 110-111, 113",  // 105
    "0-1, 9, 17, 35-41, 46, 58, 62, 65, 92, 94, 97-98, 100, 102, 105, 108",     // 106
    "0-1, 4, 9, 11, 13, 16-21, 25, 28-29, 33-34, 37-41, 53-54, 56, 58, 60-64, 67-69, 71-73, 75, 80, 83, "
    "87, 89, 91-92, 94, 96-98, 100, 102-103, 113",  // 107
    "0-1, 4, 8-9, 13-15, 17, 19-20, 23, 25, 28, 30, 33-34, 37-41, 43, 51-58, 60-65, 67-69, 71-75, 80, "
    "83-85, 88-92, 94-98, 100, 103, 106, 108-110, 113-114",                         // 108
    "0-1, 59, 108",                                                                 // 109
    "0-1, 11, 31-32, 35-41, 43, 53-54, 92, 94, 97-98, 100, 102-105, 108, 112-113",  // 110
    "0-1, 7, 9-13, 16-17, 19-20, 22-23, 25, 28, 31-41, 43, 53-54, 56, 58, 60, 62-64, 67, 91-92, 94, 97-98, "
    "100, 102-103, 105, 111, 113",                           // 111
    "0-1, 9, 13, 15, 17, 19-28, 56, 58, 60-61, 67-69, 110",  // 112
    "0-1, 4, 6, 11, 13, 15, 19-20, 23-25, 27-28, 30-41, 44-46, 49, 53-54, 56, 59-60, 62-64, 67-68, 72-74, "
    "80, 83-84, 86, 91-92, 94, 97-98, 102-103, 105, 107-108, 110-111, 113",  // 113
    "0-1, 31-32, 35-41, 65, 108",                                            // 114
    "0-1, 115-127",                                                          // 115
    "0-1, 115-127",                                                          // 116
    "0-1, 115-127",                                                          // 117
    "0-1, 115-127",                                                          // 118
    "0-1, 115-127",                                                          // 119
    "0-1, 115-127",                                                          // 120
    "0-1, 115-127",                                                          // 121
    "0-1, 115-127",                                                          // 122
    "0-1, 115-127",                                                          // 123
    "0-1, 115-127",                                                          // 124
    "0-1, 115-127",                                                          // 125
    "0-1, 115-127",                                                          // 126
    "0-1, 115-127",                                                          // 127
};

bool matrix_bit(const uint32_t* matrix, uint32_t row, uint32_t column)
{
    const uint32_t bit = row * HAVOK_LAYER_COUNT + column;
    return ((matrix[bit / 32] >> (bit % 32)) & 1u) != 0;
}

void set_matrix_bit(uint32_t* matrix, uint32_t row, uint32_t column, bool value)
{
    const uint32_t bit = row * HAVOK_LAYER_COUNT + column;
    const uint32_t mask = 1u << (bit % 32);
    matrix[bit / 32] = value ? (matrix[bit / 32] | mask) : (matrix[bit / 32] & ~mask);
}

void set_pair(uint32_t* matrix, uint32_t a, uint32_t b, bool value)
{
    set_matrix_bit(matrix, a, b, value);
    set_matrix_bit(matrix, b, a, value);
}

// Calls `fn` for every layer of a row written as "0-1, 3, 5-9".
template <class Fn>
void for_each_listed_layer(const char* row, Fn fn)
{
    const char* p = row;
    while (*p != '\0') {
        char* end = nullptr;
        const unsigned long first = std::strtoul(p, &end, 10);
        unsigned long last = first;
        p = end;
        if (*p == '-') {
            last = std::strtoul(p + 1, &end, 10);
            p = end;
        }
        for (unsigned long layer = first; layer <= last && layer < HAVOK_LAYER_COUNT; ++layer) {
            fn(static_cast<uint32_t>(layer));
        }
        while (*p == ',' || *p == ' ') {
            ++p;
        }
    }
}

// The filter word of child `key` of a collidable's container: the list's
// word for that child, the collidable's own for a list child that inherits
// (0xFFFFFFFF) and for mesh triangles.
uint32_t child_word(const hkpCollidable& c, uint32_t key)
{
    const hkpShape* const root = hk_shape_container_root(c.shape);
    if (root != nullptr && root->type() == HK_SHAPE_LIST) {
        const uint32_t word = static_cast<const hkpListShape*>(root)->child_filter_info(key);
        return word != 0xFFFFFFFFu ? word : c.filter_info;
    }
    return c.filter_info;
}

// The extended mesh under a tree, when the shape is one; null otherwise.
const hkpExtendedMeshShape* tree_mesh(const hkpShape* shape)
{
    if (shape == nullptr || shape->type() != HK_SHAPE_MOPP) {
        return nullptr;
    }
    const hkpShape* const child = static_cast<const hkpMoppBvTreeShape*>(shape)->child();
    return child != nullptr && child->type() == HK_SHAPE_EXTENDED_MESH ? static_cast<const hkpExtendedMeshShape*>(child)
                                                                       : nullptr;
}

// The owner of a world object under the typed rule. False when the object
// names an owner that does not resolve; *out stays null without property 1.
bool resolve_owner(const hkpWorldObject* object, physical_object** out)
{
    *out = nullptr;
    if (object == nullptr || !object->has_property(HAVOK_PROPERTY_OWNER)) {
        return true;
    }
    *out = physical_object_from_handle(object->get_property(HAVOK_PROPERTY_OWNER), false);
    return *out != nullptr;
}

bool is_type(const physical_object* object, uint32_t type_id)
{
    return object != nullptr && object_is_type(object, type_id);
}

// A destroyed mover that stops colliding once its hit points are gone.
bool mover_passes(const physical_object* object)
{
    if (!is_type(object, OBJECT_TYPE_GENERAL_MOVER)) {
        return true;
    }
    const auto* const mover = static_cast<const general_mover*>(object);
    return !(mover->hit_points == 0 && (mover->destroyed_flags & MOVER_DESTROYED_NO_COLLISION) != 0);
}

// Human `h` against the other owner `x`: its synchronised-move partner, the
// human it grabs and projectiles it (or its grab partner) shot pass through.
bool human_passes(const human* h, const physical_object* x)
{
    if (x->handle == h->sync_move_partner) {
        return false;
    }
    if (is_type(x, OBJECT_TYPE_HUMAN) && human_is_grabbing(h, 0) && x->handle == h->grab_partner) {
        return false;
    }
    if (is_type(x, OBJECT_TYPE_PROJECTILE)) {
        // A handle that names nothing matches nothing: a projectile without
        // a shooter still hits a human who grabs nobody.
        const object_handle shooter = static_cast<const projectile*>(x)->shooter;
        if (shooter != OBJECT_HANDLE_NONE && (shooter == h->handle || shooter == h->grab_partner)) {
            return false;
        }
    }
    return true;
}

// Two hitched vehicles, or two joined by a connected tow, pass through.
bool vehicles_pass(const vehicle* v1, const vehicle* v2)
{
    if (v1->attachment != nullptr && v2->attachment != nullptr &&
        (v1->attachment->attached_to == v2->handle || v2->attachment->attached_to == v1->handle)) {
        return false;
    }
    if (v1->tow != nullptr && v2->tow != nullptr && (v1->tow->towed == v2->handle || v1->tow->towing == v2->handle) &&
        v1->tow->disconnected == 0 && v2->tow->disconnected == 0) {
        return false;
    }
    return true;
}

}  // namespace

uint32_t* havok_layer_matrix_storage()
{
    return g_layer_matrix;
}

havok_game_filter::havok_game_filter(uint32_t first_group, uint32_t* matrix_storage)
    : first_system_group(first_group), layer_matrix(matrix_storage), next_system_group(first_group)
{
    std::memset(layer_matrix, 0xFF, HAVOK_LAYER_MATRIX_WORDS * sizeof(uint32_t));
}

bool havok_game_filter_layers_collide(const havok_game_filter& filter, uint32_t a, uint32_t b)
{
    if ((g_havok_query_context.flags & HAVOK_QUERY_FLAG_LAYER59_ALL) != 0 &&
        (a == HAVOK_FILTER_LAYER59 || b == HAVOK_FILTER_LAYER59)) {
        return true;
    }
    if (havok_filter_group(a) != 0 && havok_filter_group(a) == havok_filter_group(b)) {
        return false;
    }
    const uint32_t la = havok_filter_layer(a);
    const uint32_t lb = havok_filter_layer(b);
    if (la >= HAVOK_LAYER_COUNT || lb >= HAVOK_LAYER_COUNT) {
        return false;
    }
    return matrix_bit(filter.layer_matrix, la, lb);
}

void havok_game_filter_disable_layer(havok_game_filter& filter, uint32_t a)
{
    if (a >= HAVOK_LAYER_COUNT) {
        return;
    }
    for (uint32_t p = 1; p < HAVOK_LAYER_COUNT; ++p) {
        set_pair(filter.layer_matrix, a, p, false);
    }
}

void havok_game_filter_enable_pair(havok_game_filter& filter, uint32_t a, uint32_t b)
{
    if (a < HAVOK_LAYER_COUNT && b < HAVOK_LAYER_COUNT) {
        set_pair(filter.layer_matrix, a, b, true);
    }
}

void havok_game_filter_copy_layer(havok_game_filter& filter, uint32_t a, uint32_t b)
{
    if (a >= HAVOK_LAYER_COUNT || b >= HAVOK_LAYER_COUNT) {
        return;
    }
    for (uint32_t p = 1; p < HAVOK_LAYER_COUNT; ++p) {
        set_pair(filter.layer_matrix, a, p, matrix_bit(filter.layer_matrix, b, p));
    }
}

void havok_game_filter_init_layers(havok_game_filter& filter)
{
    for (uint32_t layer = 3; layer <= 114; ++layer) {
        havok_game_filter_disable_layer(filter, layer);
    }
    for (uint32_t layer = 3; layer <= 114; ++layer) {
        havok_game_filter_enable_pair(filter, 0, layer);
    }
    havok_game_filter_copy_layer(filter, 1, 0);
    havok_game_filter_disable_layer(filter, 2);
    for (uint32_t row = 3; row <= 114; ++row) {
        for_each_listed_layer(k_layer_rows[row],
                              [&](uint32_t column) { havok_game_filter_enable_pair(filter, row, column); });
    }
}

uint32_t havok_game_filter_new_system_group(havok_game_filter& filter)
{
    uint32_t group = filter.next_system_group;
    if (group > 0xFFFF) {
        group = filter.first_system_group;
    }
    filter.next_system_group = group + 1;
    return group;
}

bool havok_game_filter_query_callback(const hkpWorldObject* object, const physical_object* owner, bool* collide)
{
    const havok_query_context& context = g_havok_query_context;
    *collide = true;
    if (context.callback == nullptr) {
        return false;
    }
    if (owner != nullptr) {
        *collide = context.callback(owner->handle, context.user_data, 0);
    } else if (object != nullptr && object->has_property(HAVOK_PROPERTY_CALLBACK_ID)) {
        *collide = context.callback(OBJECT_HANDLE_NONE, context.user_data,
                                    static_cast<uint32_t>(object->get_property(HAVOK_PROPERTY_CALLBACK_ID)));
    }
    return true;
}

bool havok_game_filter::is_collision_enabled(const hkpCollidable& a, const hkpCollidable& b) const
{
    if (!havok_game_filter_layers_collide(*this, a.filter_info, b.filter_info)) {
        return false;
    }
    const hkpWorldObject* const wa = a.owner;
    const hkpWorldObject* const wb = b.owner;
    if (wa != nullptr && wb != nullptr) {
        const uint64_t ignored_a = wa->get_property(HAVOK_PROPERTY_IGNORED_OBJECT);
        const uint64_t ignored_b = wb->get_property(HAVOK_PROPERTY_IGNORED_OBJECT);
        if ((ignored_a != 0 && ignored_a == wb->get_property(HAVOK_PROPERTY_OWNER)) ||
            (ignored_b != 0 && ignored_b == wa->get_property(HAVOK_PROPERTY_OWNER))) {
            return false;
        }
    }
    physical_object* oa = nullptr;
    physical_object* ob = nullptr;
    if (!resolve_owner(wa, &oa) || !resolve_owner(wb, &ob)) {
        return false;
    }
    if (!mover_passes(oa) || !mover_passes(ob)) {
        return false;
    }
    if (oa != nullptr && ob != nullptr) {
        const bool a_human = is_type(oa, OBJECT_TYPE_HUMAN);
        const bool b_human = is_type(ob, OBJECT_TYPE_HUMAN);
        if (a_human || b_human) {
            const auto* const h = static_cast<const human*>(a_human ? oa : ob);
            const physical_object* const x = a_human ? ob : oa;
            if (!human_passes(h, x)) {
                return false;
            }
            if (is_type(x, OBJECT_TYPE_VEHICLE) && !timestamp_elapsed(h->vehicle_ignore_timer) &&
                h->vehicle_ignore_handle == x->handle) {
                return false;
            }
        }
        if (is_type(oa, OBJECT_TYPE_VEHICLE) && is_type(ob, OBJECT_TYPE_VEHICLE) &&
            !vehicles_pass(static_cast<const vehicle*>(oa), static_cast<const vehicle*>(ob))) {
            return false;
        }
    }
    bool collide = true;
    if (havok_game_filter_query_callback(wb, ob, &collide)) {
        return collide;
    }
    return !((g_havok_query_context.flags & HAVOK_QUERY_FLAG_SKIP_WATER) != 0 &&
             (a.filter_info == HAVOK_FILTER_WATER || b.filter_info == HAVOK_FILTER_WATER));
}

bool havok_game_filter::is_child_pair_collision_enabled(const hkpCollidable& a, uint32_t key_a, const hkpCollidable& b,
                                                        uint32_t key_b) const
{
    return havok_game_filter_layers_collide(*this, child_word(a, key_a), child_word(b, key_b));
}

bool havok_game_filter::is_child_collision_enabled(const hkpCollidable& a, const hkpCollidable& b, uint32_t key_b) const
{
    // The layer reports whole bodies, never a chain of bodies above `a`: its
    // word is its own collidable's.
    if (!havok_game_filter_layers_collide(*this, a.filter_info, child_word(b, key_b))) {
        return false;
    }
    const uint32_t flags = g_havok_query_context.flags;
    if (flags == 0) {
        return true;
    }
    // A triangle marked with attribute flag bit 0 is passed over by casts
    // with query flag bit 0; the word is looked up by the key's low 18 bits.
    const hkpExtendedMeshShape* const mesh = tree_mesh(b.shape);
    if (mesh != nullptr && mesh->subpart_bits() == 0 && (flags & 1u) != 0) {
        const uint32_t key = key_b & 0x3FFFFu;
        if (mesh->triangle_has_attribute(key) && ((mesh->triangle_attribute(key) >> 8) & 1u) != 0) {
            return false;
        }
    }
    return true;
}

bool havok_game_filter::is_ray_child_enabled(const hkpWorldRayCastInput& input, const hkpCollidable& b,
                                             uint32_t key_b) const
{
    const uint32_t word_b = child_word(b, key_b);
    if (!havok_game_filter_layers_collide(*this, input.filter_info, word_b)) {
        return false;
    }
    const hkpShape* const root = hk_shape_container_root(b.shape);
    if (word_b == HAVOK_FILTER_PARKED_VEHICLE && g_havok_query_context.callback != nullptr && root != nullptr &&
        root->type() == HK_SHAPE_LIST) {
        const hkpShape* const child = static_cast<const hkpListShape*>(root)->child(key_b);
        const uint16_t zone_id = child != nullptr && child->type() == HK_SHAPE_TRANSFORM
                                     ? static_cast<uint16_t>(static_cast<const hkpTransformShape*>(child)->user_data())
                                     : 0;
        const vehicle* const parked = parked_vehicle_from_zone_child(zone_id, key_b);
        if (parked == nullptr) {
            return true;
        }
        return g_havok_query_context.callback(parked->handle, g_havok_query_context.user_data, 0);
    }
    const uint32_t flags = g_havok_query_context.flags;
    if (flags == 0) {
        return true;
    }
    if (root != nullptr && root->type() == HK_SHAPE_EXTENDED_MESH) {
        const auto* const mesh = static_cast<const hkpExtendedMeshShape*>(root);
        if (mesh->triangle_has_attribute(key_b) &&
            ((flags & (mesh->triangle_attribute(key_b) >> 8)) & HAVOK_QUERY_FLAG_TRIANGLE_SKIP) != 0) {
            return false;
        }
    }
    return true;
}

bool havok_game_filter::is_ray_enabled(const hkpWorldRayCastInput& input, const hkpCollidable& b) const
{
    if (!havok_game_filter_layers_collide(*this, input.filter_info, b.filter_info)) {
        return false;
    }
    const hkpWorldObject* const object = b.owner;
    if (object != nullptr && object->has_property(HAVOK_PROPERTY_ZONE_ID)) {
        return true;
    }
    physical_object* owner = nullptr;
    if (!resolve_owner(object, &owner)) {
        return false;
    }
    bool collide = true;
    if (havok_game_filter_query_callback(object, owner, &collide)) {
        return collide;
    }
    return !((g_havok_query_context.flags & HAVOK_QUERY_FLAG_SKIP_WATER) != 0 && b.filter_info == HAVOK_FILTER_WATER);
}
