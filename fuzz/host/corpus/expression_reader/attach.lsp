(command "XATTACH" "site/site-plan.dwg" "Survey" "Attach")(princ)
