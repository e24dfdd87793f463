-- A level script: its init sets a global at once, its main waits three
-- frames and then sets another.
level_started = false
level_finished = false
frames_waited = 0

function test_level_init()
    level_started = true
end

function test_level_main()
    for i = 1, 3 do
        thread_yield()
        frames_waited = frames_waited + 1
    end
    level_finished = true
end
