# korv repath. The client's REPATH command at the host level (its undo
# among it), then korv repath as a user runs it.

korv_add_test_executable(korv_repath_tests
  SOURCES ${PROJECT_SOURCE_DIR}/apps/korv/client/repath_references_test.cpp
          ${PROJECT_SOURCE_DIR}/apps/korv/client/repath_references.cpp
          ${PROJECT_SOURCE_DIR}/apps/korv/client/reference_saved_path.cpp
  LIBRARIES KrXrefService korvhost korvhost_testing)

# REPATH in a script: one command, which UNDO takes back whole.
korv_case(run.repath-undo ARGS run undo.scr COPY ${korv_examples} ${korv_fixtures}/repath EXIT 0
          STDOUT run-repath-undo.txt STDERR run-repath-undo-messages.txt)
# Nothing starts with OLD: said so, exit 0, nothing written; a drawing
# that is not there fails before anything is done; OLD and NEW are needed.
korv_case(repath.nothing-matches ARGS repath master.dwg sheets/a101-ground-floor.dwg --from Q:\\nowhere --to Q:\\new
          COPY ${korv_examples} EXIT 0 STDOUT repath-nothing.txt STDERR empty.txt UNCHANGED)
korv_case(repath.missing-drawing ARGS repath nothere.dwg master.dwg --from site --to ..\\site COPY ${korv_examples}
          EXIT 1 STDERR tree-missing.txt EMPTY_STDOUT UNCHANGED)
korv_case(usage.repath-no-to ARGS repath master.dwg --from site EXIT 2 STDERR usage-repath-no-to.txt EMPTY_STDOUT)

# Drawings rewritten and saved, then opened again; the drawings that must
# not be saved (read-only, open in another korv) (tests/korv/repath_cases.py).
add_test(NAME korv.repath-saves
         COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/repath_cases.py $<TARGET_FILE:korv> ${korv_examples}
                 ${korv_expected} ${korv_work}/repath-saves)
set_tests_properties(korv.repath-saves PROPERTIES
  ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;ASAN_OPTIONS=detect_leaks=1")
# For programs: the changes as JSON; a dry run writes nothing.
korv_case(repath.json-dry-run ARGS repath --json --dry-run master.dwg --from structure --to ..\\structure
          COPY ${korv_examples} EXIT 0 STDOUT repath-dry-run.json STDERR empty.txt UNCHANGED)
