# The vexo-pmi program end to end: cmake -DVEXO_PMI=<exe> -DWORK_DIR=<dir> -P cli_test.cmake

if(NOT VEXO_PMI OR NOT WORK_DIR)
  message(FATAL_ERROR "cli_test.cmake needs -DVEXO_PMI=<exe> and -DWORK_DIR=<dir>")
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

set(callout "Ø 12 ◆ 公差")

# --- demo at the current version, into the default file ------------------------------------
run_pmi(0 demo)
expect_quiet("demo")
set(demo "${OUT}")
expect_match("${demo}" "^Saved vexo-demo.sat: version 3500, [0-9]+ bytes\n" "demo")
expect_match("${demo}" "\nRead vexo-demo.sat: version 3500, [0-9]+ entities, 3 top-level\n" "demo")
expect_match("${demo}" "\nEqual: yes, the read model saves to the same [0-9]+ bytes\n$" "demo")
# The summary of what was read must be the summary of what was written.
string(REGEX MATCH "\nWritten model: ([^\n]*\n(  [^\n]*\n)*)" written "${demo}")
set(written "${CMAKE_MATCH_1}")
string(REGEX MATCH "\nRead model: ([^\n]*\n(  [^\n]*\n)*)" read "${demo}")
set(read "${CMAKE_MATCH_1}")
if(written STREQUAL "" OR NOT written STREQUAL read)
  message(FATAL_ERROR "demo: written and read summaries differ:\n${written}\n---\n${read}")
endif()
expect_match("${written}" "\n  body#1: faces = face#1, face#2, face#3\n" "demo summary")
expect_match("${written}" "\n  face#2: [^\n]*\n    kepxpmi#1\n" "demo summary: PMI root attribute")
expect_in("${written}" "integer_attrib#1: name = \"hole_count\"; value = 2\n" "demo summary")
expect_in("${written}" "real_attrib#1: name = \"length\"; value = 37.69911184307752\n"
  "demo summary")
expect_in("${written}" "string_attrib#2: name = \"finish\"; value = \"Ra 1.6\"\n" "demo summary")
expect_in("${written}" "wstring_attrib#1: name = \"callout\"; value = \"${callout}\"\n"
  "demo summary")
expect_in("${written}" "position_attrib#1: name = \"center\"; value = (20, 15, 10)\n"
  "demo summary")
expect_in("${written}" "collection#1: members = face#1, face#2;" "demo summary")
expect_in("${written}" "point#1: coords = (40, 30, 10); owners = edge#" "demo summary")

set(demo_file "${WORK_DIR}/vexo-demo.sat")
if(NOT EXISTS "${demo_file}")
  message(FATAL_ERROR "demo did not write ${demo_file}")
endif()
file(READ "${demo_file}" demo_text)
expect_match("${demo_text}" "^VEXO TEXT 3500 [0-9]+ 3\n @13 vexo-pmi demo @15 VEXO 35.0 LINUX @24 Thu Jan 01 00:00:00 2026\n"
  "demo file header")
expect_match("${demo_text}" "End-of-VEXO-data\n$" "demo file end")
string(REGEX MATCH "^VEXO TEXT [0-9]+ ([0-9]+)" header "${demo_text}")
set(entity_count "${CMAKE_MATCH_1}")
expect_in("${demo}" "Read vexo-demo.sat: version 3500, ${entity_count} entities," "demo")

# --- demo at an older version --------------------------------------------------------------
run_pmi(0 demo --version 1600 --out v1600.sat)
expect_quiet("demo --version 1600")
expect_match("${OUT}" "^Saved v1600.sat: version 1600, " "demo --version 1600")
expect_in("${OUT}" "\nRead v1600.sat: version 1600, ${entity_count} entities, 3 top-level\n"
  "demo --version 1600")
expect_in("${OUT}" "\nEqual: yes," "demo --version 1600")
file(READ "${WORK_DIR}/v1600.sat" v1600_text)
expect_match("${v1600_text}" "^VEXO TEXT 1600 ${entity_count} 3\n @13 vexo-pmi demo @15 VEXO 16.0 LINUX "
  "v1600.sat header")

# --- dump ------------------------------------------------------------------------------------
run_pmi(0 dump vexo-demo.sat)
expect_quiet("dump")
set(dump "${OUT}")
expect_in("${dump}" "Header\n  version: 3500 (35.0)\n  entities: ${entity_count}\n  top-level: 3\n"
  "dump header")
expect_in("${dump}" "\n  product id: \"vexo-pmi demo\"\n  release: \"VEXO 35.0 LINUX\"\n" "dump header")
expect_in("${dump}" "\n  date: \"Thu Jan 01 00:00:00 2026\"\n" "dump header")
expect_match("${dump}" "\n  -0 body \\[body\\] tag [0-9]+ top-level\n      faces: \\$3 face, \\$4 face, \\$5 face\n"
  "dump body")
expect_match("${dump}" "\n  -3 face \\[face\\] tag [0-9]+\n      body: \\$0 body\n      edges: \\$[0-9]+ edge, \\$[0-9]+ edge\n"
  "dump face")
expect_match("${dump}" "\n  -[0-9]+ integer_attrib \\[integer_attrib-name_attrib-attrib\\] tag [0-9]+\n      owner: \\$3 face\n      name: \"hole_count\"\n      value: 2\n"
  "dump integer attribute")
expect_in("${dump}" "\n      name: \"callout\"\n      value: \"${callout}\"\n" "dump wide string")
expect_match("${dump}" "\n  -2 point \\[point\\] tag [0-9]+ top-level\n      coords: \\(40, 30, 10\\)\n      owners: \\$[0-9]+ edge\n"
  "dump point")
expect_match("${dump}" "\n      members: \\$3 face, \\$4 face\n" "dump collection")
expect_not_in("${dump}" "Warnings" "dump of the demo file")
expect_not_in("${dump}" "not shown" "dump of the demo file")
# Every record of the file is shown under its own index and class.
file(STRINGS "${demo_file}" records REGEX "^-[0-9]+ ")
list(LENGTH records record_count)
if(NOT record_count EQUAL entity_count)
  message(FATAL_ERROR "demo file: ${record_count} records for ${entity_count} entities")
endif()
foreach(record IN LISTS records)
  string(REGEX MATCH "^-([0-9]+) ([a-z_]+):" head "${record}")
  expect_match("${dump}" "\n  -${CMAKE_MATCH_1} ${CMAKE_MATCH_2} \\[" "dump record list")
endforeach()

run_pmi(0 dump v1600.sat)
expect_quiet("dump v1600.sat")
expect_in("${OUT}" "\n  version: 1600 (16.0)\n" "dump v1600.sat")
expect_in("${OUT}" "\n  release: \"VEXO 16.0 LINUX\"\n" "dump v1600.sat")

# A record of a class not registered is read as its nearest registered ancestor, with a warning.
string(REPLACE " wstring_attrib:3 " " fancy_attrib:4 wstring_attrib:3 " unknown_text "${demo_text}")
file(WRITE "${WORK_DIR}/unknown.sat" "${unknown_text}")
run_pmi(0 dump unknown.sat)
expect_quiet("dump unknown.sat")
expect_match("${OUT}" "\nWarnings\n  record [0-9]+: class fancy_attrib-wstring_attrib-name_attrib-attrib is not registered; read as wstring_attrib\n"
  "dump unknown.sat")
expect_in("${OUT}" "\n      value: \"${callout}\"\n" "dump unknown.sat")

# Strings keep the one-line-per-field layout: control bytes and quotes are escaped.
string(REPLACE "@6 Ra 1.6 #" "@8 Ra\n\"1.6\" #" escaped_text "${demo_text}")
file(WRITE "${WORK_DIR}/escaped.sat" "${escaped_text}")
run_pmi(0 dump escaped.sat)
expect_quiet("dump escaped.sat")
expect_in("${OUT}" "\n      value: \"Ra\\n\\\"1.6\\\"\"\n" "dump escaped.sat")

# The collection's settings other than the defaults.
string(REGEX REPLACE "(\n-[0-9]+ collection:1 \\$[0-9]+) 0 0 0 " "\\1 1 1 1 " settings_text
  "${demo_text}")
file(WRITE "${WORK_DIR}/settings.sat" "${settings_text}")
run_pmi(0 dump settings.sat)
expect_quiet("dump settings.sat")
expect_in("${OUT}" "\n      copy member action: add copy\n      replace member action: drop member\n      save behavior: save alone\n"
  "dump settings.sat")

# A record nothing refers to is dropped by the restore, and the dump says it is not shown.
file(WRITE "${WORK_DIR}/orphan.sat"
  "VEXO TEXT 3500 2 1\n @1 x @0  @1 d\n-0 body:1 $-1 0 #\n-1 edge:1 $-1 $-1 #\nEnd-of-VEXO-data\n")
run_pmi(0 dump orphan.sat)
expect_quiet("dump orphan.sat")
expect_in("${OUT}" "\n  -0 body [body] tag " "dump orphan.sat")
expect_not_in("${OUT}" " edge [edge]" "dump orphan.sat")
expect_in("${OUT}" "\n  (1 of the file's records are not shown: no entity shown leads to them)\n"
  "dump orphan.sat")
expect_match("${OUT}" "\nWarnings\n  record 1: [^\n]+\n$" "dump orphan.sat")

# --- unreadable and malformed files ------------------------------------------------------------
run_pmi(1 dump missing.sat)
expect_one_error_line("^vexo-pmi: missing.sat: " "dump of a missing file")

string(LENGTH "${demo_text}" demo_length)
math(EXPR half "${demo_length} / 2")
string(SUBSTRING "${demo_text}" 0 ${half} truncated)
file(WRITE "${WORK_DIR}/truncated.sat" "${truncated}")
run_pmi(1 dump truncated.sat)
expect_one_error_line("^vexo-pmi: truncated.sat: " "dump of a file cut in half")

string(FIND "${demo_text}" "End-of-VEXO-data" footer_at)
string(SUBSTRING "${demo_text}" 0 ${footer_at} no_footer)
file(WRITE "${WORK_DIR}/no_footer.sat" "${no_footer}")
run_pmi(1 dump no_footer.sat)
expect_one_error_line("^vexo-pmi: no_footer.sat: " "dump of a file without its end marker")

string(REGEX REPLACE "^VEXO TEXT" "VEXO TEXX" bad_magic "${demo_text}")
file(WRITE "${WORK_DIR}/bad_magic.sat" "${bad_magic}")
run_pmi(1 dump bad_magic.sat)
expect_one_error_line("^vexo-pmi: bad_magic.sat: not a kernel file" "dump of a file with wrong magic")

run_pmi(1 dump .)
expect_one_error_line("^vexo-pmi: \\.: " "dump of a directory")

run_pmi(1 demo --out no_such_dir/part.sat)
expect_one_error_line("^vexo-pmi: no_such_dir/part.sat: " "demo into a missing directory")

# --- usage errors ------------------------------------------------------------------------------
run_pmi(2 frobnicate)
expect_one_error_line("frobnicate.*--help" "unknown command")
run_pmi(2)
expect_one_error_line("--help" "no command")
run_pmi(2 dump)
expect_one_error_line("--help" "dump without a file")
run_pmi(2 dump vexo-demo.sat v1600.sat)
expect_one_error_line("--help" "dump with two files")
run_pmi(2 dump --verbose vexo-demo.sat)
expect_one_error_line("--verbose.*--help" "dump with an unknown option")
run_pmi(2 demo --bogus)
expect_one_error_line("--bogus.*--help" "demo with an unknown option")
run_pmi(2 demo --out)
expect_one_error_line("--out.*--help" "demo --out without a file")
run_pmi(2 demo --version 35.0)
expect_one_error_line("35.0.*--help" "demo --version not a number")
run_pmi(2 demo --version 9999 --out too_new.sat)
expect_one_error_line("--help" "demo --version past the current one")
if(EXISTS "${WORK_DIR}/too_new.sat")
  message(FATAL_ERROR "demo with a rejected version still wrote a file")
endif()

# --- help --------------------------------------------------------------------------------------
foreach(form "--help" "help")
  run_pmi(0 ${form})
  expect_quiet("${form}")
  expect_match("${OUT}" "^Usage: vexo-pmi <command>" "${form}")
  expect_in("${OUT}" "\n  demo " "${form}")
  expect_in("${OUT}" "\n  dump " "${form}")
endforeach()
run_pmi(0 demo --help)
expect_quiet("demo --help")
expect_match("${OUT}" "^Usage: vexo-pmi demo " "demo --help")
expect_in("${OUT}" "--version N" "demo --help")
run_pmi(0 dump --help)
expect_quiet("dump --help")
expect_match("${OUT}" "^Usage: vexo-pmi dump FILE\n" "dump --help")
run_pmi(0 help dump)
expect_match("${OUT}" "^Usage: vexo-pmi dump FILE\n" "help dump")
run_pmi(0 help demo)
expect_match("${OUT}" "^Usage: vexo-pmi demo " "help demo")
run_pmi(2 help frobnicate)
expect_one_error_line("frobnicate.*--help" "help on an unknown command")
