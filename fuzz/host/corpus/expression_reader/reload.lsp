(command "_.XREF" "_Reload" "A101")(princ)
