# Runs one korv case three times at once, as two ctest runs in one build
# folder would, and fails unless every run passes.
set(run "'${CTEST}' --test-dir '${BUILD}' -R '^korv[.]run[.]script$' --no-tests=error --output-on-failure")
execute_process(COMMAND sh -c "${run} >/dev/null 2>&1 & a=$!; ${run} >/dev/null 2>&1 & b=$!; ${run} 2>&1; c=$?; \
wait $a; a=$?; wait $b; b=$?; echo \"results: $a $b $c\"; [ $a$b$c = 000 ]"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "runs at the same time failed:\n${out}\n${err}")
endif()
