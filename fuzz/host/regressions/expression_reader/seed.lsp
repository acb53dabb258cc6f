(command "-XREF" "Path" "Grid" "structure\\grid.dwg")(princ)
(command "IMAGEATTACH" "images\\logo.png" "Logo\"s \101")
