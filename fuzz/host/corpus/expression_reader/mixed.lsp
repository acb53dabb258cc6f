OPEN master.dwg
(command "-DATALINK" "Create" "Doors" "datalinks/door-counts.csv" "" "")(princ)
(setq a 1)
