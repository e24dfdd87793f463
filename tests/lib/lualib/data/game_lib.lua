-- Two wrappers over the host's functions, as a game library script has.
function clamp(value, low, high)
    return max(low, min(value, high))
end

function distance_to_line(px, py, ax, ay, bx, by)
    local x, y = closest_point_on_line_segment(px, py, ax, ay, bx, by)
    return sqrt((px - x) * (px - x) + (py - y) * (py - y))
end
