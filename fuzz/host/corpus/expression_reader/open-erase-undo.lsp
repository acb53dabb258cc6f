(command "OPEN" "master.dwg")
(command "ERASE" "ALL" "")
(command "U")(princ)
