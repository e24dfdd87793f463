-- Includes one file three times under different spellings; it must load
-- once, after this file finished.
include_log = "includer"
include("a")
include("a")
include("A.lua")
include_log = include_log .. ",includer done"
