# korv and the host without the libraries they open on demand (a copy of
# korv, the host library and the modules in a folder of their own, the
# engines left out): korv tree still lists the sample project, with the
# files those libraries read not loaded; reading one says which library
# could not be loaded and why; writing a bundle fails naming the archive
# and leaves none.
# Nothing else is missed and nothing crashes.
#   -DFILES=<korv|host library|modules...> -DPROJECT=<examples/office> -DWORK=<scratch folder>
#   -DPREVIEW=<a drawing with a preview>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin)
string(REPLACE "|" ";" files "${FILES}")
file(COPY ${files} DESTINATION ${WORK}/bin)
file(COPY ${PROJECT}/ DESTINATION ${WORK}/office)
file(WRITE ${WORK}/attach.scr "PDFATTACH underlays/consultant-sheets.pdf 2\n")

function(korv expect_exit)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=KORV_MODULE_PATH ${WORK}/bin/korv ${ARGN}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL expect_exit)
    message(FATAL_ERROR "korv ${ARGN}: exit ${result}, not ${expect_exit}\n${out}\n${err}")
  endif()
  set(out "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect what text)
  string(FIND "${text}" "${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${what}\" in:\n${text}")
  endif()
endfunction()

korv(0 tree office/master.dwg)
expect("office/underlays/consultant-sheets.pdf  unloaded  (PDF underlay)" "${out}")
expect("office/images/logo.png                  unresolved  (image)" "${out}")
# The one whose file is not there is still not found.
expect("office/images/survey-photo.jpg          not found  (image)" "${out}")
expect("7 attached drawings: 5 loaded, 1 not found, 1 unloaded" "${out}")

# The command fails, naming the file, the library and the loader's reason.
korv(1 run attach.scr office/master.dwg)
expect("consultant-sheets.pdf: cannot be read here (${WORK}/bin/libkorvhost_underlays.so cannot be loaded: " "${out}")
expect("No such file or directory)." "${out}")

korv(1 pack office/master.dwg -o office.zip)
expect("office.zip: cannot be written: ${WORK}/bin/libkorv_writers.so cannot be loaded: " "${out}")
if(EXISTS ${WORK}/office.zip)
  message(FATAL_ERROR "korv pack left office.zip behind")
endif()
message(STATUS "${out}")
