# What the tests of the vexo-pmi program share: running it in WORK_DIR and checking what it
# printed. Included by each of them, run as cmake -DVEXO_PMI=<exe> -DWORK_DIR=<dir> -P <test>.

if(NOT VEXO_PMI OR NOT WORK_DIR)
  message(FATAL_ERROR "${CMAKE_PARENT_LIST_FILE} needs -DVEXO_PMI=<exe> and -DWORK_DIR=<dir>")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Runs the program in WORK_DIR and checks its exit status; leaves OUT and ERR.
function(run_pmi expected_status)
  execute_process(COMMAND "${VEXO_PMI}" ${ARGN}
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected_status}")
    message(FATAL_ERROR "vexo-pmi ${ARGN}: exit status ${status}, expected ${expected_status}\n"
      "stdout:\n${out}\nstderr:\n${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
  set(ERR "${err}" PARENT_SCOPE)
endfunction()

function(expect_in text fragment what)
  string(FIND "${text}" "${fragment}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: '${fragment}' not found in:\n${text}")
  endif()
endfunction()

function(expect_not_in text fragment what)
  string(FIND "${text}" "${fragment}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${what}: unexpected '${fragment}' in:\n${text}")
  endif()
endfunction()

function(expect_match text regex what)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: no match for '${regex}' in:\n${text}")
  endif()
endfunction()

# As expect_match; leaves the regex's first group as CAPTURED.
function(expect_capture text regex what)
  expect_match("${text}" "${regex}" "${what}")
  string(REGEX MATCH "${regex}" matched "${text}")
  set(CAPTURED "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# A successful run says nothing on stderr: no kernel memory left behind, no sanitizer report.
function(expect_quiet what)
  if(NOT ERR STREQUAL "")
    message(FATAL_ERROR "${what}: unexpected stderr:\n${ERR}")
  endif()
endfunction()

# A failed run prints nothing on stdout and exactly one line on stderr.
function(expect_one_error_line regex what)
  if(NOT OUT STREQUAL "")
    message(FATAL_ERROR "${what}: unexpected stdout:\n${OUT}")
  endif()
  if(NOT ERR MATCHES "^vexo-pmi: [^\n]+\n$")
    message(FATAL_ERROR "${what}: stderr is not one 'vexo-pmi: ...' line:\n${ERR}")
  endif()
  expect_match("${ERR}" "${regex}" "${what}")
endfunction()
