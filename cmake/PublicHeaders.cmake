# The public headers of the host and of the module: what is installed for
# add-ins, what the umbrella headers (<KorvHost.h>, <KrXrefService.h>)
# include, and what must compile on its own.

# Headers that stay inside the host: not installed, not in the umbrella.
set(KORV_INTERNAL_HEADERS
  host/db/object_access.h
  host/db/change_count.h host/db/side_table.h
  host/db/strict_json.h host/db/drawing_checks.h
  host/util/registry_store_vfs.h host/util/registry_engine.h host/util/engine_library.h
  host/platform/atomic_file.h host/platform/file_writes.h
  host/app/command_answers.h
  host/app/test_support.h
  host/underlays/underlay_engine.h host/datalinks/workbook_engine.h
  host/images/image_engine.h
  host/platform/never_destroyed.h
  host/platform/scratch_folder.h
  host/underlays/command_support.h
  host/underlays/dgn/dgn_signature.h
  host/models/bim/model_definition.h host/models/bim/model_file_search.h host/models/bim/model_reference.h
  host/models/bim/open_drawing_loader.h
  host/datalinks/csv_parser.h host/datalinks/sheet_builder.h host/datalinks/xlsx_package.h
  host/datalinks/xlsx_parts.h host/datalinks/xlsx_writer.h)

# Every public header under `root` (host or xrefservice), relative to the
# source tree. Test helpers (testing/ folders) are installed but need
# GoogleTest, so they are listed apart: korv_testing_headers.
#
# Only the headers of a layer's own folders count: deeper folders are the
# host's loadable modules (host/images/ism, host/xref/xopen, ...), whose
# headers are their own.
function(korv_public_headers out root)
  file(GLOB_RECURSE found RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/*.h)
  list(FILTER found EXCLUDE REGEX "/testing/")
  list(FILTER found EXCLUDE REGEX "^[^/]+/[^/]+/[^/]+/")
  list(REMOVE_ITEM found ${KORV_INTERNAL_HEADERS})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(korv_testing_headers out root)
  file(GLOB_RECURSE found RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/*.h)
  list(FILTER found INCLUDE REGEX "/testing/")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A target that compiles each header alone (one translation unit each), so
# that a header missing an include of its own fails the build; and a test
# that each umbrella header includes every public header of its layer.
function(korv_add_header_checks)
  if(NOT KORV_BUILD_TESTS)
    return()
  endif()
  korv_public_headers(host_headers host)
  korv_public_headers(module_headers xrefservice)
  set(sources)
  foreach(header IN LISTS host_headers module_headers)
    string(MAKE_C_IDENTIFIER ${header} name)
    set(source ${PROJECT_BINARY_DIR}/header_check/${name}.cpp)
    set(text "#include \"${header}\"\n")
    if(EXISTS ${source})
      file(READ ${source} old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${source} ${text})
    endif()
    list(APPEND sources ${source})
  endforeach()
  add_library(korv_header_check OBJECT ${sources})
  target_include_directories(korv_header_check PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(korv_header_check PRIVATE korvhost Boost::headers)
  korv_project_warnings(korv_header_check)

  foreach(layer host xrefservice)
    if(layer STREQUAL host)
      set(umbrella host/KorvHost.h)
      set(headers ${host_headers})
    else()
      set(umbrella xrefservice/KrXrefService.h)
      set(headers ${module_headers})
    endif()
    list(REMOVE_ITEM headers ${umbrella} host/export.h xrefservice/export.h)
    set(list_file ${PROJECT_BINARY_DIR}/header_check/${layer}_public_headers.txt)
    string(REPLACE ";" "\n" lines "${headers}")
    file(WRITE ${list_file} "${lines}\n")
    add_test(NAME Headers.${layer}UmbrellaIncludesEveryPublicHeader
             COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DUMBRELLA=${umbrella} -DHEADERS=${list_file}
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckUmbrella.cmake)
  endforeach()
endfunction()
