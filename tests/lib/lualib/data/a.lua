include_log = include_log .. ",a"
