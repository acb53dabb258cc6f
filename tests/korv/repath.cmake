# korv repath. The client's REPATH command at the host level (its undo
# among it), then korv repath as a user runs it.

korv_add_test_executable(korv_repath_tests
  SOURCES ${PROJECT_SOURCE_DIR}/apps/korv/client/repath_references_test.cpp
          ${PROJECT_SOURCE_DIR}/apps/korv/client/repath_references.cpp
  LIBRARIES KrXrefService korvhost korvhost_testing)
