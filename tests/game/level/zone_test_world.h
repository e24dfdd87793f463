// The small single-zone world "tw" that the zone tests load, as the world
// build reads it from data/world/tw.xtbl: its zone "dflt" and its
// always-loaded zone "awld_compact" (written as "awld", with the world's
// trigger definitions), each as the world's files hold it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "worldpack/worldpack_world.h"

// The description of a world in data/world.
inline std::string zone_test_world_source(const char* world)
{
    return (std::filesystem::path(__FILE__).parent_path() / "../../../data/world" / (std::string(world) + ".xtbl"))
        .string();
}

// The zone `name` of the world "tw"; an empty zone (and a test failure)
// when the description does not read or has no such zone.
inline worldpack_zone zone_test_tw_zone(const char* name)
{
    static const worldpack_world world = [] {
        worldpack_world w;
        std::string error;
        EXPECT_TRUE(worldpack_read_world_file(zone_test_world_source("tw"), w, error)) << error;
        return w;
    }();
    worldpack_zone zone;
    EXPECT_TRUE(worldpack_world_zone(world, name, zone)) << name;
    return zone;
}
