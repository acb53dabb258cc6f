# CTest: installs the build into a fresh prefix, builds the tiny add-in
# against it outside the source tree, and runs it.
# Then runs the installed korv on the sample project from outside the build
# tree, with no environment: it finds its module folder from itself.
#   -DBUILD=<build folder> -DSOURCE=<tests/install> -DWORK=<scratch folder> -DSAMPLE=<a drawing>
#   [-DFLAGS=<compile and link flags>]
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(prefix ${WORK}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G Ninja -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
    "-DCMAKE_MODULE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK}/build)
run(${WORK}/build/tiny_host)
message(STATUS "${last_output}")

# The installed korv, from a folder of its own, nothing set in the
# environment that could point it back at the build.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=KORV_MODULE_PATH --unset=LD_LIBRARY_PATH
                        ${prefix}/bin/korv tree ${SAMPLE}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "A101" OR NOT out MATCHES "not found")
  message(FATAL_ERROR "installed korv tree ${SAMPLE}: exit ${result}\n${out}\n${err}")
endif()
message(STATUS "installed korv:\n${out}")
