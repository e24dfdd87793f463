-- Writes a new global outside any dynamic load.
function write_new_global()
    brand_new_global = 1
end
