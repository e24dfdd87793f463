-- The system script: the host's bookkeeping of dynamic globals, loaded into
-- every state before anything else.
--
-- A dynamic-globals file is a script loaded into a running state and
-- unloaded again later (a mission's script, a UI document's script). The
-- globals it defines are kept in a table of their own, one per file, in
-- _DynamicGlobals; the globals table reaches them through its __index
-- (_GetDynamicGlobal) and new globals arrive through its __newindex
-- (_CatchNilAssignment, or _CatchUndefinedGlobalWrite in a strict state).

_DynamicGlobals = {}

local globals = getfenv(1)
local order = {}        -- file names in load order: the lookup order
local recording = nil   -- the file whose load is in progress

-- The file table that holds `name`, first loaded first.
local function holder_of(name)
    for i = 1, #order do
        local file_globals = _DynamicGlobals[order[i]]
        if file_globals ~= nil and rawget(file_globals, name) ~= nil then
            return file_globals
        end
    end
    return nil
end

local function remove_at(list, index)
    local count = #list
    for i = index, count - 1 do
        list[i] = list[i + 1]
    end
    list[count] = nil
end

local function forget(file)
    for i = #order, 1, -1 do
        if order[i] == file then
            remove_at(order, i)
        end
    end
end

function _PrepareForDynamicGlobals(file)
    -- Loading a file again starts its table afresh.
    forget(file)
    _DynamicGlobals[file] = {}
    order[#order + 1] = file
    recording = file
end

function _DynamicGlobalsLoadComplete()
    recording = nil
end

function _UnloadDynamicGlobals(file)
    forget(file)
    _DynamicGlobals[file] = nil
    if recording == file then
        recording = nil
    end
end

function _GetDynamicGlobal(table, name)
    local holder = holder_of(name)
    if holder ~= nil then
        return rawget(holder, name)
    end
    return nil
end

-- A write of a global that the globals table does not hold.
local function store(table, name, value)
    local holder = holder_of(name)
    if holder ~= nil then
        rawset(holder, name, value)
        return true
    end
    if recording ~= nil then
        rawset(_DynamicGlobals[recording], name, value)
        return true
    end
    return false
end

function _CatchNilAssignment(table, name, value)
    if not store(table, name, value) then
        rawset(table, name, value)
    end
end

function _CatchUndefinedGlobalWrite(table, name, value)
    if not store(table, name, value) then
        error("assignment to undefined global '" .. tostring(name) .. "'", 2)
    end
end

function _GetAnyGlobalSilent(name)
    local value = rawget(globals, name)
    if value ~= nil then
        return value
    end
    return _GetDynamicGlobal(globals, name)
end
