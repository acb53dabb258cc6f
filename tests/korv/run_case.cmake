# Runs korv once as a user would and compares what it did with what is
# expected. Called by CTest (see CMakeLists.txt) with:
#   KORV            the program
#   WORK_ROOT, NAME the case works in a new folder WORK_ROOT/NAME.XXXXXX of
#                   its own (so that runs at the same time do not meet),
#                   removed when the case passes; korv runs in it
#   COPY            folders whose contents are copied into WORK first ('|'-separated)
#   MODULES         module files copied into WORK/modules first ('|'-separated)
#   IN              a subfolder of WORK korv runs in (optional)
#   ENV             NAME=value settings for korv ('|'-separated; <work> stands for WORK)
#   ARGS            korv's arguments, '|'-separated; <work> stands for WORK
#   STDIN           a file for korv's standard input (optional)
#   EXPECT_EXIT     the exit status
#   EXPECT_STDOUT   a file holding the expected standard output (optional)
#   EXPECT_STDERR   a file holding the expected standard error (optional)
#   EXPECT_STDOUT_MATCH  a regular expression standard output must match (optional)
#   EXPECT_EMPTY_STDOUT  ON: nothing may be written on standard output
#   EXPECT_UNCHANGED     ON: no file in WORK may be made, changed or removed
#   EXPECT_FILES    files (relative to WORK) that must exist afterwards ('|'-separated)
# In the output, WORK is written <work> and its host path <host-work>, so
# that expected files do not depend on where the build is. With the
# environment variable KORV_UPDATE_EXPECTED=1 the expected files are
# rewritten from what korv printed instead.

file(MAKE_DIRECTORY "${WORK_ROOT}")
execute_process(COMMAND mktemp -d "${WORK_ROOT}/${NAME}.XXXXXX" OUTPUT_VARIABLE WORK RESULT_VARIABLE made
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "cannot make a work folder in ${WORK_ROOT}")
endif()
if(COPY)
  string(REPLACE "|" ";" copy_list "${COPY}")
  foreach(folder IN LISTS copy_list)
    file(COPY "${folder}/" DESTINATION "${WORK}")
  endforeach()
  # Copies keep the checkout's times, which differ between checkouts: every
  # file gets one fixed time, so that reports showing times can be compared.
  execute_process(COMMAND find "${WORK}" -type f -exec touch -h -d "2026-01-02 03:04:05 UTC" {} +
                  RESULT_VARIABLE touched)
  if(NOT touched EQUAL 0)
    message(FATAL_ERROR "cannot set the times of the files in ${WORK}")
  endif()
endif()

function(snapshot out)
  file(GLOB_RECURSE files RELATIVE "${WORK}" "${WORK}/*")
  list(SORT files)
  set(result)
  foreach(f IN LISTS files)
    file(SHA256 "${WORK}/${f}" hash)
    list(APPEND result "${f}=${hash}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
if(MODULES)
  string(REPLACE "|" ";" module_list "${MODULES}")
  file(COPY ${module_list} DESTINATION "${WORK}/modules")
endif()
snapshot(before)

# Only the options on the command line count, not the caller's settings.
unset(ENV{KORV_MODULE_PATH})
unset(ENV{KORV_XREF_PATH})
unset(ENV{KORV_DRIVES})
unset(ENV{NO_COLOR})
# Local times are shown in the local time zone: one for every run.
set(ENV{TZ} "UTC")
if(ENV)
  string(REPLACE "|" ";" env_list "${ENV}")
  foreach(setting IN LISTS env_list)
    string(REPLACE "<work>" "${WORK}" setting "${setting}")
    string(FIND "${setting}" "=" equals)
    string(SUBSTRING "${setting}" 0 ${equals} env_name)
    math(EXPR value_start "${equals} + 1")
    string(SUBSTRING "${setting}" ${value_start} -1 env_value)
    set(ENV{${env_name}} "${env_value}")
  endforeach()
endif()

string(REPLACE "<work>" "${WORK}" args "${ARGS}")
string(REPLACE "|" ";" args "${args}")
set(input)
if(STDIN)
  set(input INPUT_FILE "${STDIN}")
endif()
execute_process(COMMAND "${KORV}" ${args}
                WORKING_DIRECTORY "${WORK}/${IN}"
                ${input}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)

string(REPLACE "/" "\\" host_work "Z:${WORK}")
foreach(stream out err)
  string(REPLACE "${host_work}" "<host-work>" ${stream} "${${stream}}")
  string(REPLACE "${WORK}" "<work>" ${stream} "${${stream}}")
endforeach()

set(failures)
if(NOT "${rc}" STREQUAL "${EXPECT_EXIT}")
  list(APPEND failures "exit status ${rc}, expected ${EXPECT_EXIT}")
endif()

function(compare stream expected_file)
  if(NOT expected_file)
    return()
  endif()
  if("$ENV{KORV_UPDATE_EXPECTED}" STREQUAL "1")
    file(WRITE "${expected_file}" "${${stream}}")
    return()
  endif()
  file(READ "${expected_file}" expected)
  set(actual "${${stream}}")
  # Columns padded to a host path's width depend on where the build is (the
  # work folder's length): where the output shows <host-work>, runs of
  # blanks compare as one. Alignment itself is compared by the cases with
  # relative paths.
  if(expected MATCHES "<host-work>")
    string(REGEX REPLACE "  +" " " expected "${expected}")
    string(REGEX REPLACE "  +" " " actual "${actual}")
  endif()
  if(NOT "${actual}" STREQUAL "${expected}")
    file(WRITE "${WORK}.${stream}.actual" "${${stream}}")
    set(failures ${failures} "std${stream} differs from ${expected_file} (korv wrote ${WORK}.${stream}.actual):\n${${stream}}" PARENT_SCOPE)
  endif()
endfunction()
compare(out "${EXPECT_STDOUT}")
compare(err "${EXPECT_STDERR}")

if(EXPECT_STDOUT_MATCH AND NOT out MATCHES "${EXPECT_STDOUT_MATCH}")
  list(APPEND failures "stdout does not match '${EXPECT_STDOUT_MATCH}':\n${out}")
endif()
if(EXPECT_EMPTY_STDOUT AND NOT out STREQUAL "")
  list(APPEND failures "stdout is not empty:\n${out}")
endif()
if(EXPECT_UNCHANGED)
  snapshot(after)
  if(NOT "${before}" STREQUAL "${after}")
    list(APPEND failures "files changed:\nbefore: ${before}\nafter: ${after}")
  endif()
endif()
if(EXPECT_FILES)
  string(REPLACE "|" ";" expect_files "${EXPECT_FILES}")
  foreach(f IN LISTS expect_files)
    if(NOT EXISTS "${WORK}/${f}")
      list(APPEND failures "${f} was not written")
    endif()
  endforeach()
endif()

if(failures)
  string(REPLACE ";" "\n" message "${failures}")
  message(FATAL_ERROR "korv ${ARGS} (in ${WORK})\nstderr:\n${err}\n${message}")
endif()
file(REMOVE_RECURSE "${WORK}")
