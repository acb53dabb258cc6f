# Fails when a source of the host includes a layer above its own. The host's
# layers, from the bottom up (docs/host.md):
#
#   platform  the Windows and MFC calls on POSIX, host paths, text conversions
#   util      the host utility library
#   rx        run-time classes and the host's status codes
#   db        the drawing database
#   app       the host application: registry, module loader, editor, documents, commands
#   xref      attached drawings (and its module xref/xopen)
#   any other folder: a feature of the host (images, underlays, ...), above all of these
#
# A layer includes its own and lower layers only; nothing of the host includes
# the module (xrefservice/) or korv (apps/); only tests and testing/ folders
# include testing/ helpers. Tests (*_test.cpp) may include any layer: they
# exercise a layer together with what is built on it.
#   cmake -DROOT=<source tree> -P CheckLayers.cmake

set(layers platform util rx db app xref)

function(layer_of path out)
  if(path MATCHES "/testing/")
    set(${out} 100 PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "^host/([^/]+)/" match "${path}")
  if(NOT match)
    set(${out} -1 PARENT_SCOPE)  # host/KorvHost.h, host/export.h: the whole host
    return()
  endif()
  list(FIND layers "${CMAKE_MATCH_1}" index)
  if(index EQUAL -1)
    set(index 50)
  endif()
  set(${out} ${index} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/host/*.h ${ROOT}/host/*.cpp)
list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
set(violations)
foreach(source IN LISTS sources)
  layer_of(${source} own)
  if(own EQUAL -1)
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" included "${line}")
    if(included MATCHES "^(xrefservice|apps)/")
      list(APPEND violations "${source} includes ${included} (the host includes neither the module nor korv)")
      continue()
    endif()
    if(NOT included MATCHES "^host/")
      continue()
    endif()
    layer_of(${included} theirs)
    if(theirs GREATER own)
      list(APPEND violations "${source} includes ${included}, a layer above its own")
    endif()
  endforeach()
endforeach()
if(violations)
  string(REPLACE ";" "\n  " text "${violations}")
  message(FATAL_ERROR "includes against the layers' direction:\n  ${text}")
endif()
