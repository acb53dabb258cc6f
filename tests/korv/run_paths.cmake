# Checks the run paths of the programs and modules a user runs from the
# build tree: an empty entry or a relative one (other than $ORIGIN) makes
# the dynamic loader look in the current folder, so that a library of the
# same name there would be loaded into korv. Called with FILES, the files
# to check ('|'-separated).

string(REPLACE "|" ";" files "${FILES}")
set(faults "")
foreach(file IN LISTS files)
  file(READ_ELF "${file}" RPATH rpath RUNPATH runpath)
  foreach(kind rpath runpath)
    if(NOT DEFINED ${kind})
      continue()
    endif()
    # Empty entries are kept: "a::b" and "a:" hold one.
    string(REPLACE ":" ";" entries "${${kind}}")
    foreach(entry IN LISTS entries)
      if(NOT entry MATCHES "^(/|\\$ORIGIN)")
        string(APPEND faults "${file}: ${kind} entry \"${entry}\" names the current folder\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
list(LENGTH files count)
message(STATUS "${count} files: no run path names the current folder")
