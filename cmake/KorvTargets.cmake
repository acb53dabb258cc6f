# Helpers shared by every target of the project.

# Warnings are errors in the project's own code.
function(korv_project_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wimplicit-fallthrough -Werror)
  # g++ 12 reports -Wrestrict on std::string concatenation at -O2 and above
  # where no overlap can happen (fixed in g++ 13). The warning stays visible
  # but does not fail an optimised build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
  endif()
endfunction()

# The sources of a component: every .cpp in the given folders but the tests.
function(korv_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(FILTER found EXCLUDE REGEX "_test\\.cpp$")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The tests that sit beside the sources of the given folders (*_test.cpp).
function(korv_collect_tests out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*_test.cpp)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# One GoogleTest executable, each of its tests registered with CTest.
#   korv_add_test_executable(name SOURCES ... LIBRARIES ...)
function(korv_add_test_executable name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT KORV_BUILD_TESTS OR NOT arg_SOURCES)
    return()
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gmock GTest::gtest_main)
  korv_project_warnings(${name})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1")
endfunction()

# Under the sanitizers every executable of the tree starts with the options
# of cmake/sanitize/default_options.cpp; a target that sets
# KORV_OWN_SANITIZER_OPTIONS defines them itself. Called once every target
# exists, so that no executable added later is missed.
function(korv_add_sanitizer_defaults)
  if(NOT KORV_SANITIZE)
    return()
  endif()
  add_library(korv_sanitizer_defaults OBJECT ${PROJECT_SOURCE_DIR}/cmake/sanitize/default_options.cpp)
  korv_project_warnings(korv_sanitizer_defaults)
  korv_all_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(own ${target} KORV_OWN_SANITIZER_OPTIONS)
    if(type STREQUAL "EXECUTABLE" AND NOT own)
      target_link_libraries(${target} PRIVATE korv_sanitizer_defaults)
    endif()
  endforeach()
endfunction()

# Every target of the tree, in every folder.
function(korv_all_targets out)
  set(result)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND result ${targets})
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
