# vexo-pmi's commands on files: dump --json, convert, check and sheet, and their progress.
# cmake -DVEXO_PMI=<exe> -DWORK_DIR=<dir> [-DXMLLINT=<exe>] -P cli_commands_test.cmake

include(${CMAKE_CURRENT_LIST_DIR}/cli_support.cmake)

# Removes from TEXT one line that matches each regex (each must match one), leaving the rest in
# LEFT.
function(take_lines text what)
  set(left "${text}")
  foreach(regex IN LISTS ARGN)
    string(REGEX MATCH "(^|\n)${regex}\n" found "${left}")
    if(found STREQUAL "")
      message(FATAL_ERROR "${what}: no line matches '${regex}' in:\n${left}")
    endif()
    string(FIND "${left}" "${found}" at)
    string(LENGTH "${found}" length)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${left}" 0 ${at} head)
    string(SUBSTRING "${left}" ${after} -1 tail)
    if(found MATCHES "^\n")
      set(head "${head}\n")
    endif()
    set(left "${head}${tail}")
  endforeach()
  set(LEFT "${left}" PARENT_SCOPE)
endfunction()

# The versions at which a record of the sample part changes its layout, and the current one.
set(boundaries 1500 1600 1800 1900 2000 2800 3100 3101 3200 3201 3300 3301 3400 3500)

# --- the sample part holds PMI of every class, attached ---------------------------------------
run_pmi(0 demo --out every.vxt)
expect_match("${OUT}" "\nNot written, never saved: pmi_extended_info#1, pmi_extended_info#2\n"
  "demo: extended info, which no save writes")
run_pmi(0 dump every.vxt)
foreach(chain kepxpmi-attrib datum-kepxpmi-attrib datum_target-kepxpmi-attrib
    falgnote-kepxpmi-attrib geom_tol-kepxpmi-attrib roughness-kepxpmi-attrib text-kepxpmi-attrib
    capture-collection datum datum_target dimension-collection display_properties dref drf
    leader_general text_properties)
  expect_match("${OUT}" "\n +-[0-9]+ [a-z_]+ \\[${chain}\\] " "demo: a record of class ${chain}")
endforeach()

# --- check: every version of the sample part reads back as it was --------------------------------
foreach(version IN LISTS boundaries)
  run_pmi(0 demo --save-version ${version} --out v${version}.vxt)
  run_pmi(0 check v${version}.vxt)
  expect_quiet("check v${version}.vxt")
  expect_match("${OUT}" "^v${version}.vxt: text form, version ${version}, [0-9]+ entities: lossless\n$"
    "check v${version}.vxt")
endforeach()
run_pmi(0 demo --binary --out v3500.vxb)
run_pmi(0 check v3500.vxb)
expect_match("${OUT}" "^v3500.vxb: binary form, version 3500, [0-9]+ entities: lossless\n$"
  "check v3500.vxb")
run_pmi(0 demo --binary --save-version 1600 --out v1600.vxb)
run_pmi(0 check v1600.vxb)
expect_match("${OUT}" "^v1600.vxb: binary form, version 1600, [0-9]+ entities: lossless\n$"
  "check v1600.vxb")

# Extended info is read but never saved: the file does not read back as it was, and check lists
# what goes, by the file's record indices.
file(WRITE "${WORK_DIR}/extended.vxt"
  "VEXO TEXT 3500 3 1\n @0  @15 VEXO 35.0 LINUX @1 d\n"
  "-0 point:1 $1 1 2 3 0 0 #\n"
  "-1 pmi_extended_info:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $0 3500 1 2 3 0 0 1 1 0 0 1 $2 #\n"
  "-2 leader_general:1 $-1 7 1 2 3 4 5 6 #\nEnd-of-VEXO-data\n")
run_pmi(4 check extended.vxt)
expect_quiet("check extended.vxt")
expect_in("${OUT}" "extended.vxt: text form, version 3500, 3 entities: 2 differences when saved again and read back\n  lost: $1 pmi_extended_info on $0 point: never saved\n  lost: $2 leader_general: nothing saved at version 3500 leads to it\n"
  "check extended.vxt")

# --- convert down and up again ----------------------------------------------------------------
# Down to 1600: the captures (saved from 2000 on) and their members' links go; the notes lose
# their infos (from 1800 on), and with them the display properties that only the infos named;
# the dimensions lose what their records hold from 1800 (info: note parts, hole callout, fake
# dimension, dimension line) and from 2800 (the value's precision). Nothing else.
run_pmi(0 convert v3500.vxt down.vxt --save-version 1600)
expect_match("${OUT}" "^Converted v3500.vxt \\(text form, version 3500\\) to down.vxt \\(text form, version 1600\\): [0-9]+ entities, [0-9]+ bytes\n$"
  "convert down")
take_lines("${ERR}" "convert down"
  "vexo-pmi: version 1600 does not hold all of v3500.vxt\\; lost:"
  "  \\$[0-9]+ capture: not saved at version 1600"
  "  \\$[0-9]+ capture: not saved at version 1600"
  "  \\$[0-9]+ collection_member on \\$[0-9]+ text: not saved at version 1600"
  "  \\$[0-9]+ collection_member on \\$[0-9]+ text: not saved at version 1600"
  "  \\$[0-9]+ collection_member on \\$[0-9]+ falgnote: not saved at version 1600"
  "  \\$[0-9]+ text on \\$[0-9]+ face: wide text \"BREAK ALL SHARP EDGES\" lost\\; display properties \\$[0-9]+ display_properties lost"
  "  \\$[0-9]+ text on \\$[0-9]+ face: wide text \"MATERIAL AL 6061-T6\" lost"
  "  \\$[0-9]+ text on \\$[0-9]+ edge: wide text \"R0.5 TYP\" lost\\; display properties \\$[0-9]+ display_properties lost"
  "  \\$[0-9]+ falgnote on \\$[0-9]+ face: wide text \"1\" lost\\; display properties \\$[0-9]+ display_properties lost"
  "  \\$[0-9]+ dimension: dimension 25.40 \\+0.05/-0.02 -> 25.4 \\+0.05/-0.02\\; note parts prefix \"2X\", lower \"CMM\", suffix \"TYP\" lost\\; dimension line \\(45, 0, 0\\) to \\(45, 0, 25.4\\) lost"
  "  \\$[0-9]+ dimension: dimension 90.0 \\+0.5/-0.5 -> 90 \\+0.5/-0.5"
  "  \\$[0-9]+ dimension: dimension 12.00 \\+0.018/0 -> 12 \\+0.018/0\\; hole callout \"2X Ø 12 THRU\" lost\\; fake dimension \"Ø 12 H7\" lost"
  # A tolerance's note is one string before 3201, read back as the note's upper part; before 1800
  # it is multibyte text, in which the C locale the program runs in cannot write Ø.
  "  \\$[0-9]+ geom_tol on \\$[0-9]+ face: note parts none -> upper \"0.05\""
  "  \\$[0-9]+ geom_tol on \\$[0-9]+ face: wide note \"0.2 U 0.1 A B\\(M\\) C ◆ 0.05 A\" -> \"0.2 U 0.1 A B\\(M\\) C \\| 0.05 A\"\\; note parts upper \"2 SURFACES\", lower \"CMM\" -> upper \"0.2 U 0.1 A B\\(M\\) C \\| 0.05 A\""
  "  \\$[0-9]+ geom_tol on \\$[0-9]+ face: note null -> \"\"\\; wide note \"2X Ø 0.1 \\(M\\) P 2 A B\\(M\\) C\" -> \"\"\\; note parts prefix \"2X\", below \"BOTH BORES\" -> none"
  # A row of 3100 and before holds two zone modifiers.
  "  \\$[0-9]+ geom_tol on \\$[0-9]+ face: feature control frame \\[PERP \\| DIA 0.02/25 \\(L\\) \\(F\\) \\(ST\\) \\| A\\] -> \\[PERP \\| DIA 0.02/25 \\(L\\) \\(F\\) \\| A\\]\\; note null -> \"\"\\; wide note \"Ø 0.02/25 \\(L\\) \\(F\\) \\(ST\\) A\" -> \"\"")
# What goes with the notes' infos: their display properties, leaders and text properties.
foreach(class display_properties display_properties display_properties leader_general
    leader_general leader_general text_properties text_properties text_properties)
  take_lines("${LEFT}" "convert down"
    "  \\$[0-9]+ ${class}: nothing saved at version 1600 leads to it")
endforeach()
if(NOT LEFT STREQUAL "")
  message(FATAL_ERROR "convert down: losses beyond those the records give:\n${LEFT}")
endif()
file(READ "${WORK_DIR}/v1600.vxt" v1600_text)

# Up again: a note of the older form, saved from 1800 on, keeps its text in an info, whose style
# is that of display properties: the note's own style, which it has no display properties for,
# is lost. Nothing else is.
run_pmi(0 convert down.vxt up.vxt --save-version 3500)
expect_match("${OUT}" "^Converted down.vxt \\(text form, version 1600\\) to up.vxt \\(text form, version 3500\\): " "convert up")
set(style "font type 1 \\(Simplex\\) lost\\; fixed pitch no lost\\; bold no lost\\; italic no lost\\; underline no lost\\; strike-through no lost\\; overline no lost\\; ratio 0 lost\\; slant 0 lost\\; height 0 lost\\; colour \\(0, 0, 0\\) lost")
take_lines("${ERR}" "convert up"
  "vexo-pmi: version 3500 does not hold all of down.vxt\\; lost:"
  "  \\$[0-9]+ text on \\$[0-9]+ face: ${style}"
  "  \\$[0-9]+ text on \\$[0-9]+ face: ${style}"
  "  \\$[0-9]+ text on \\$[0-9]+ edge: ${style}"
  # The empty notes that the locale left are written as no note.
  "  \\$[0-9]+ geom_tol on \\$[0-9]+ face: note \"\" -> null\\; wide note \"\" -> null"
  "  \\$[0-9]+ geom_tol on \\$[0-9]+ face: note \"\" -> null\\; wide note \"\" -> null")
if(NOT LEFT STREQUAL "")
  message(FATAL_ERROR "convert up: losses beyond those the records give:\n${LEFT}")
endif()
run_pmi(0 check up.vxt)
expect_match("${OUT}" ": lossless\n$" "check up.vxt")

# Many losses: the first 40, then how many more of each class.
set(records "")
set(faces "")
foreach(i RANGE 1 50)
  math(EXPR face_record "2 * ${i} - 1")
  math(EXPR note_record "2 * ${i}")
  string(APPEND faces " $${face_record}")
  string(LENGTH "N${i}" length)
  string(APPEND records "-${face_record} face:1 $${note_record} $0 0 #\n-${note_record} text:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $${face_record} 1 3500 $-1 @${length} N${i} #\n")
endforeach()
file(WRITE "${WORK_DIR}/many.vxt" "VEXO TEXT 3500 101 1\n @0  @15 VEXO 35.0 LINUX @1 d\n-0 body:1 $-1 50${faces} #\n${records}End-of-VEXO-data\n")
run_pmi(0 convert many.vxt many1600.vxt --save-version 1600)
string(REGEX MATCHALL "\n  \\$[0-9]+ text on \\$[0-9]+ face: wide text \"N[0-9]+\" lost" shown "${ERR}")
list(LENGTH shown shown_count)
if(NOT shown_count EQUAL 40)
  message(FATAL_ERROR "convert of 50 notes: ${shown_count} losses shown, not 40:\n${ERR}")
endif()
expect_match("${ERR}" "\n  \\(10 more: 10 text\\)\n$" "convert of 50 notes")

# The later boundaries: the structured notes are their own records from 3201, the dimension's
# hole-callout and fake-dimension texts from 3301; a row holds any number of zone modifiers from
# 3101, and their magnitudes, from 3400 in the modifiers, before in the row's two values that the
# sample's frames need no more of.
set(note_before_3201 "  \\$[0-9]+ dimension: note parts prefix \"2X\", lower \"CMM\", suffix \"TYP\" -> none")
# (A list item holds no semicolon: "." stands for the one between two changes.)
set(callout_before_3301 "  \\$[0-9]+ dimension: hole callout \"2X Ø 12 THRU\" -> none. fake dimension \"Ø 12 H7\" -> none")
set(tolerance_note_before_3201 "  \\$[0-9]+ geom_tol on \\$[0-9]+ face: note parts prefix \"2X\", below \"BOTH BORES\" -> prefix \"2X\"")
set(third_modifier_before_3101 "  \\$[0-9]+ geom_tol on \\$[0-9]+ face: feature control frame \\[PERP \\| DIA 0.02/25 \\(L\\) \\(F\\) \\(ST\\) \\| A\\] -> \\[PERP \\| DIA 0.02/25 \\(L\\) \\(F\\) \\| A\\]")
foreach(version 3100 3101 3200)
  set(losses_${version} "${note_before_3201}" "${callout_before_3301}" "${tolerance_note_before_3201}")
endforeach()
list(APPEND losses_3100 "${third_modifier_before_3101}")
set(losses_3201 "${note_before_3201}" "${callout_before_3301}")
set(losses_3300 "${callout_before_3301}")
foreach(version 3100 3101 3200 3201 3300 3301 3400)
  run_pmi(0 convert v3500.vxt to${version}.vxt --save-version ${version})
  if(NOT DEFINED losses_${version})
    expect_quiet("convert to ${version}")
    continue()
  endif()
  take_lines("${ERR}" "convert to ${version}"
    "vexo-pmi: version ${version} does not hold all of v3500.vxt\\; lost:" ${losses_${version}})
  if(NOT LEFT STREQUAL "")
    message(FATAL_ERROR "convert to ${version}: losses beyond those the records give:\n${LEFT}")
  endif()
endforeach()

# At the file's own version, nothing is lost and the file is written again byte for byte.
run_pmi(0 convert v3500.vxt same.vxt --save-version 3500)
expect_quiet("convert at the same version")
file(READ "${WORK_DIR}/same.vxt" same_text)
file(READ "${WORK_DIR}/v3500.vxt" v3500_text)
if(NOT same_text STREQUAL v3500_text)
  message(FATAL_ERROR "convert at the same version changed the file:\n${same_text}")
endif()

# The form: as the options say, else as OUT's name ends, else IN's; standard input as IN.
function(expect_form file form what)
  file(READ "${WORK_DIR}/${file}" start LIMIT 8 HEX)
  if(form STREQUAL "binary" AND NOT start STREQUAL "5645584f42494e00")
    message(FATAL_ERROR "${what}: ${file} is not in the binary form")
  elseif(form STREQUAL "text" AND NOT start STREQUAL "5645584f20544558")
    message(FATAL_ERROR "${what}: ${file} is not in the text form")
  endif()
endfunction()
run_pmi(0 convert v3500.vxt out.vxb --save-version 2000)
expect_match("${OUT}" "to out.vxb \\(binary form, version 2000\\)" "convert to .vxb")
expect_form(out.vxb binary "convert to .vxb")
# Version 2000 holds all but what dimensions hold from 2800 and 3201 on, the part of a
# tolerance's note that its one string of before 3201 has no place for, and a row's third zone
# modifier.
take_lines("${ERR}" "convert to 2000"
  "vexo-pmi: version 2000 does not hold all of v3500.vxt\\; lost:"
  "  \\$[0-9]+ dimension: dimension 25.40 \\+0.05/-0.02 -> 25.4 \\+0.05/-0.02\\; note parts prefix \"2X\", lower \"CMM\", suffix \"TYP\" -> none"
  "  \\$[0-9]+ dimension: dimension 90.0 \\+0.5/-0.5 -> 90 \\+0.5/-0.5"
  "  \\$[0-9]+ dimension: dimension 12.00 \\+0.018/0 -> 12 \\+0.018/0\\; hole callout \"2X Ø 12 THRU\" -> none\\; fake dimension \"Ø 12 H7\" -> none"
  "  \\$[0-9]+ geom_tol on \\$[0-9]+ face: note parts prefix \"2X\", below \"BOTH BORES\" -> prefix \"2X\""
  "  \\$[0-9]+ geom_tol on \\$[0-9]+ face: feature control frame \\[PERP \\| DIA 0.02/25 \\(L\\) \\(F\\) \\(ST\\) \\| A\\] -> \\[PERP \\| DIA 0.02/25 \\(L\\) \\(F\\) \\| A\\]")
if(NOT LEFT STREQUAL "")
  message(FATAL_ERROR "convert to 2000: losses beyond those the records give:\n${LEFT}")
endif()
run_pmi(0 convert out.vxb out_text.vxb --save-version 2000 --text)
expect_form(out_text.vxb text "convert --text")
run_pmi(0 convert out.vxb out.data --save-version 2000)
expect_form(out.data binary "convert to a name of neither form")
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat v3500.vxb COMMAND "${VEXO_PMI}" convert - piped.vxt --save-version 3500
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE OUT ERROR_VARIABLE ERR)
expect_match("${status}" "^0$" "convert standard input")
expect_match("${OUT}" "^Converted standard input \\(binary form, version 3500\\) to piped.vxt \\(text form, version 3500\\)" "convert standard input")
expect_quiet("convert standard input")
file(READ "${WORK_DIR}/piped.vxt" piped_text)
if(NOT piped_text STREQUAL v3500_text)
  message(FATAL_ERROR "convert of the binary form to the text form changed the model:\n${piped_text}")
endif()

# --- dump --json --------------------------------------------------------------------------------
run_pmi(0 dump --json v3500.vxt)
expect_quiet("dump --json")
set(json "${OUT}")
function(json_type path expected what)
  string(JSON type ERROR_VARIABLE error TYPE "${json}" ${path})
  if(error OR NOT type STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: ${path} is of type '${type}' (${error}), not '${expected}'")
  endif()
endfunction()
function(json_value path expected what)
  string(JSON value ERROR_VARIABLE error GET "${json}" ${path})
  if(error OR NOT value STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: ${path} is '${value}' (${error}), not '${expected}'")
  endif()
endfunction()
json_value("file" "v3500.vxt" "dump --json")
json_value("form" "text" "dump --json")
json_value("header;version" "3500" "dump --json")
json_value("header;top_level" "7" "dump --json")
json_value("header;product_id" "vexo-pmi demo" "dump --json")
json_value("not_shown" "0" "dump --json")
string(JSON warnings LENGTH "${json}" warnings)
expect_match("${warnings}" "^0$" "dump --json: warnings")
# The first group is the top face's: its first object the linear dimension, with its value in
# parts and its members as references.
json_value("pmi;0;carrier;index" "7" "dump --json: first carrier")
json_value("pmi;0;carrier;class" "face" "dump --json: first carrier")
json_value("pmi;0;objects;0;class" "dimension" "dump --json: first object")
json_type("pmi;0;objects;0;parent" "NULL" "dump --json: first object")
json_value("pmi;0;objects;0;fields;members;1;class" "face" "dump --json: dimension members")
json_value("pmi;0;objects;0;fields;valid" "ON" "dump --json: a flag")
json_value("pmi;0;objects;0;fields;note_parts;prefix" "2X" "dump --json: note parts")
json_type("pmi;0;objects;0;fields;display_properties" "NULL" "dump --json: a null reference")
# Numbers as the file holds them, the shortest that read back the same.
expect_match("${json}" "\"dimension\": {\n +\"value\": 25.4,\n +\"upper_limit\": 0.05,\n +\"lower_limit\": -0.02,\n +\"value_decimals\": 2,\n +\"tolerance_decimals\": 2\n"
  "dump --json: a dimension's value in parts")
expect_match("${json}" "\"dimension_line\": \\[\n +\\[\n +45.0,\n +0.0,\n +0.0\n +\\],\n +\\[\n +45.0,\n +0.0,\n +25.4\n"
  "dump --json: positions")
# Every record shows once, in the PMI, the views or the model.
set(indices "")
foreach(section pmi views model)
  string(JSON count LENGTH "${json}" ${section})
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    if(section STREQUAL "pmi")
      string(JSON objects LENGTH "${json}" pmi ${i} objects)
      math(EXPR last_object "${objects} - 1")
      foreach(j RANGE ${last_object})
        string(JSON index GET "${json}" pmi ${i} objects ${j} index)
        list(APPEND indices ${index})
      endforeach()
    else()
      string(JSON index GET "${json}" ${section} ${i} index)
      list(APPEND indices ${index})
    endif()
  endforeach()
endforeach()
list(LENGTH indices shown)
list(REMOVE_DUPLICATES indices)
list(LENGTH indices distinct)
string(JSON records GET "${json}" header entities)
if(NOT shown EQUAL records OR NOT distinct EQUAL records)
  message(FATAL_ERROR "dump --json: ${shown} entities shown, ${distinct} of them distinct, for ${records} records")
endif()
# A view names its members; a note of the older form shows its style as numbers and flags.
json_value("views;0;class" "capture" "dump --json: views")
json_value("views;1;fields;camera" "Front" "dump --json: camera")
run_pmi(0 dump --json v1600.vxt)
expect_match("${OUT}" "\"text\": \"BREAK ALL SHARP EDGES\",\n +\"font_type\": 1,\n +\"fixed_pitch\": false,\n"
  "dump --json v1600.vxt: a note's own style")
# Texts of a file that are not UTF-8 are replaced, never refused.
string(ASCII 255 not_utf8)
string(REPLACE "@19 MATERIAL AL 6061-T6" "@19 MATERIAL AL 6061-T${not_utf8}" odd_text "${v1600_text}")
file(WRITE "${WORK_DIR}/odd.vxt" "${odd_text}")
run_pmi(0 dump --json odd.vxt)
expect_in("${OUT}" "\"text\": \"MATERIAL AL 6061-T�\"" "dump --json of a text that is not UTF-8")
# A frame of more than two rows: each row is a field of its own, in the dumps and to check.
string(REPLACE "$9 2 1 1 0 0.05 0 0 0 0 $-1 0 1 3500"
  "$9 2 3 1 0 0.05 0 0 0 0 $-1 1 0 0.04 0 0 0 0 $-1 1 0 0.03 0 0 0 0 $-1 0 1 3500" rows_text
  "${v3500_text}")
file(WRITE "${WORK_DIR}/rows.vxt" "${rows_text}")
run_pmi(0 check rows.vxt)
expect_quiet("check rows.vxt")
expect_match("${OUT}" ": lossless\n$" "check rows.vxt")
run_pmi(0 dump rows.vxt)
expect_in("${OUT}" "\n        feature control frame: [FLT | 0.05]\n        composite row: [FLT | 0.04]\n        composite row 2: [FLT | 0.03]\n        frames: $-1, $-1, $-1\n"
  "dump rows.vxt")
run_pmi(0 dump --json rows.vxt)
set(json "${OUT}")
foreach(row "feature_control_frame|0.05" "composite_row|0.04" "composite_row_2|0.03")
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 key)
  list(GET parts 1 tolerance)
  json_value("pmi;2;objects;3;fields;${key};characteristic" "FLT" "dump --json rows.vxt")
  expect_match("${json}" "\"${key}\": {\n +\"characteristic\": \"FLT\",\n +\"zone_shape\": \"\",\n +\"tolerance\": ${tolerance},"
    "dump --json rows.vxt")
endforeach()

# --- sheet ----------------------------------------------------------------------------------------
if(NOT XMLLINT)
  find_program(XMLLINT xmllint)
endif()
if(NOT XMLLINT)
  message(FATAL_ERROR "no xmllint to check the sheets (Debian's libxml2-utils; scripts/ensure-deps installs it)")
endif()
# Draws FILE into SVG and checks that the SVG is well-formed; leaves its text as SVG and what the
# program printed as OUT.
function(draw_sheet file svg)
  run_pmi(0 sheet ${file} --svg ${svg})
  expect_quiet("sheet ${file}")
  execute_process(COMMAND "${XMLLINT}" --noout "${WORK_DIR}/${svg}" RESULT_VARIABLE status
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "sheet ${file}: ${svg} is not well-formed XML:\n${errors}")
  endif()
  file(READ "${WORK_DIR}/${svg}" text)
  set(SVG "${text}" PARENT_SCOPE)
  set(OUT "${OUT}" PARENT_SCOPE)
endfunction()

draw_sheet(v3500.vxt v3500.svg)
expect_match("${OUT}" "^Drew v3500.svg: 18 annotations on 5 carriers, 2 captured views\n$" "sheet")
expect_match("${SVG}" "^<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"[0-9]+\"" "sheet")
foreach(group "On $7 face" "On $8 face" "On $9 face" "On $11 edge" "On $24 edge")
  expect_in("${SVG}" ">${group}</text>" "sheet: group")
endforeach()
# Each annotation of the sample part with what it shows: dimensions with their tolerances and
# note parts, roughness with its texts, notes and the flag note, datum feature and datum target
# symbols, feature control frames with their tolerances, modifiers, datums and notes.
foreach(text "25.40" "+0.05" "-0.02" "2X" "TYP" "CMM" "90.0°" "±0.5°" "Ø 12 H7" "2X Ø 12 THRU"
    "Ra 1.6" "grind" "Ra 0.8" "BREAK ALL SHARP EDGES" "MATERIAL AL 6061-T6" "R0.5 TYP" "1"
    "A" "B" "C" "A1" "area 30 x 20" "B1" "corner point" "0.2" "U" "0.1" "2 SURFACES" "0.05" "M" "P" "0.02" "/25" "L" "F" "ST")
  expect_in("${SVG}" ">${text}</text>" "sheet: annotation text")
endforeach()
# Each labelled by its record.
foreach(class dimension roughness text falgnote datum datum_target geom_tol)
  expect_match("${SVG}" ">\\$[0-9]+ ${class}</text>" "sheet: label")
endforeach()
expect_match("${SVG}" ">View \\$[0-9]+ capture &quot;Front&quot;: parallel camera, clipping plane</text><text x=\"40\" y=\"[0-9.]+\">\\$[0-9]+ text: note &quot;BREAK ALL SHARP EDGES&quot;</text><text x=\"40\" y=\"[0-9.]+\">\\$[0-9]+ falgnote: flag note &quot;1&quot;</text>"
  "sheet: the front view and what it shows")
expect_match("${SVG}" ">View \\$[0-9]+ capture: no camera, hidden text &quot;Review: material to be confirmed&quot;</text><text x=\"40\" y=\"[0-9.]+\">\\$[0-9]+ text: note &quot;MATERIAL AL 6061-T6&quot;</text>"
  "sheet: the review view and what it shows")
# The older notes at 1600 keep their texts; no view is saved before 2000.
draw_sheet(v1600.vxt v1600.svg)
expect_match("${OUT}" "^Drew v1600.svg: 18 annotations on 5 carriers, 0 captured views\n$" "sheet v1600.vxt")
expect_in("${SVG}" ">MATERIAL AL 6061-T6</text>" "sheet v1600.vxt")
expect_not_in("${SVG}" ">View " "sheet v1600.vxt")
# Markup and bytes that are not UTF-8 in a text keep the sheet well-formed.
string(REPLACE "@19 MATERIAL AL 6061-T6" "@19 M<A>TER & AL 6061-${not_utf8}" markup_text "${v1600_text}")
file(WRITE "${WORK_DIR}/markup.vxt" "${markup_text}")
draw_sheet(markup.vxt markup.svg)
expect_in("${SVG}" ">M&lt;A&gt;TER &amp; AL 6061-�</text>" "sheet of a text with markup")
# Before 1600 the file holds no PMI.
draw_sheet(v1500.vxt v1500.svg)
expect_match("${OUT}" "^Drew v1500.svg: 0 annotations on 0 carriers, 0 captured views\n$" "sheet v1500.vxt")

# --- progress -------------------------------------------------------------------------------------
# Files that take more than a second to read or write show their progress: the delay set to 0 ms
# makes the sample part one of them. --quiet silences it.
function(run_pmi_with_progress expected_status)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env VEXO_PMI_PROGRESS_DELAY_MS=0 "${VEXO_PMI}" ${ARGN}
    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected_status}")
    message(FATAL_ERROR "vexo-pmi ${ARGN}: exit status ${status}, expected ${expected_status}\n${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
  set(ERR "${err}" PARENT_SCOPE)
endfunction()
# Every line is a step's: how long it has run (and how far, where it counts), or that it is done.
function(expect_progress steps what)
  if(NOT ERR MATCHES "^(vexo-pmi: [^\n]+: (([0-9]+% of [0-9]+ [a-z]+, )?[0-9.]+ s|done(, [0-9.]+ MB)? in [0-9.]+ s)\n)+$")
    message(FATAL_ERROR "${what}: not progress:\n${ERR}")
  endif()
  foreach(step IN LISTS steps)
    expect_match("${ERR}" "(^|\n)vexo-pmi: ${step}: done" "${what}")
  endforeach()
endfunction()
run_pmi_with_progress(0 dump v3500.vxt)
expect_progress("reading v3500.vxt;walking the model of v3500.vxt;printing the model of v3500.vxt"
  "dump with progress")
expect_match("${ERR}" "(^|\n)vexo-pmi: reading v3500.vxt: done, [0-9.]+ MB in [0-9.]+ s\n" "dump with progress")
run_pmi_with_progress(0 convert v3500.vxt progress.vxb --save-version 3500)
expect_progress("reading v3500.vxt;saving progress.vxb;reading progress.vxb back;comparing progress.vxb with v3500.vxt"
  "convert with progress")
run_pmi_with_progress(0 check v3500.vxt)
expect_progress("saving v3500.vxt again;reading the new save;comparing the new save with v3500.vxt"
  "check with progress")
run_pmi_with_progress(0 sheet v3500.vxt --svg progress.svg)
expect_progress("drawing the annotations of v3500.vxt" "sheet with progress")
foreach(command "dump v3500.vxt" "dump --json v3500.vxt" "convert v3500.vxt quiet.vxt --save-version 1800"
    "check v3500.vxt" "sheet v3500.vxt --svg quiet.svg")
  separate_arguments(args UNIX_COMMAND "${command} --quiet")
  run_pmi_with_progress(0 ${args})
  expect_not_in("${ERR}" "%" "${command} --quiet")
  expect_not_in("${ERR}" "done" "${command} --quiet")
endforeach()

# A delay longer than any command runs means no progress at all, however long it is written.
foreach(delay 9300000000000 9223372036854775807)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env VEXO_PMI_PROGRESS_DELAY_MS=${delay}
    "${VEXO_PMI}" dump v3500.vxt WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status
    OUTPUT_VARIABLE OUT ERROR_VARIABLE ERR)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dump with a delay of ${delay} ms: exit status ${status}\n${ERR}")
  endif()
  expect_quiet("dump with a delay of ${delay} ms")
endforeach()

# --- unreadable files and usage errors --------------------------------------------------------------
foreach(command "convert missing.vxt out.vxt --save-version 1600" "check missing.vxt"
    "sheet missing.vxt --svg out.svg" "dump --json missing.vxt")
  separate_arguments(args UNIX_COMMAND "${command}")
  run_pmi(1 ${args})
  expect_one_error_line("^vexo-pmi: missing.vxt: " "${command}")
endforeach()
string(LENGTH "${v3500_text}" length)
math(EXPR half "${length} / 2")
string(SUBSTRING "${v3500_text}" 0 ${half} truncated)
file(WRITE "${WORK_DIR}/truncated.vxt" "${truncated}")
foreach(command "convert truncated.vxt out.vxt --save-version 1600" "check truncated.vxt"
    "sheet truncated.vxt --svg out.svg")
  separate_arguments(args UNIX_COMMAND "${command}")
  run_pmi(1 ${args})
  expect_one_error_line("^vexo-pmi: truncated.vxt: " "${command}")
endforeach()
run_pmi(1 convert v3500.vxt no_such_dir/out.vxt --save-version 1600)
expect_one_error_line("^vexo-pmi: no_such_dir/out.vxt: " "convert into a missing directory")
run_pmi(1 sheet v3500.vxt --svg no_such_dir/out.svg)
expect_one_error_line("^vexo-pmi: no_such_dir/out.svg: " "sheet into a missing directory")
foreach(file out.vxt out.svg)
  if(EXISTS "${WORK_DIR}/${file}")
    message(FATAL_ERROR "a failed command wrote ${file}")
  endif()
endforeach()
# A write that fails part way (here at the 1024-byte file size limit) leaves no part of the file.
foreach(case
    "convert v3500.vxt cut.vxt --save-version 3500|cut.vxt"
    "sheet v3500.vxt --svg cut.svg|cut.svg"
    "demo --out cut_demo.vxt|cut_demo.vxt")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 command)
  list(GET parts 1 file)
  separate_arguments(args UNIX_COMMAND "${command}")
  execute_process(COMMAND sh -c "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"" "${VEXO_PMI}"
    ${args} WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE OUT
    ERROR_VARIABLE ERR)
  if(NOT status EQUAL 1)
    message(FATAL_ERROR "${command} past the file size limit: exit status ${status}\n${ERR}")
  endif()
  expect_match("${ERR}" "^vexo-pmi: ${file}: [^\n]+\n$" "${command} past the file size limit")
  if(EXISTS "${WORK_DIR}/${file}")
    file(SIZE "${WORK_DIR}/${file}" size)
    message(FATAL_ERROR "${command} past the file size limit left ${size} bytes of ${file}")
  endif()
endforeach()

foreach(case
    "convert v3500.vxt out.vxt|convert needs --save-version N"
    "convert v3500.vxt --save-version 1600|convert takes IN and OUT"
    "convert v3500.vxt out.vxt --save-version 16.0|--save-version needs a number such as 3500, not '16.0'"
    "convert v3500.vxt out.vxt --save-version 9999|save version 99.99 is not supported"
    "convert v3500.vxt out.vxt --save-version 1600 --text --binary|--text and --binary exclude each other"
    "convert v3500.vxt out.vxt --save-version|option --save-version needs a value"
    "check|check needs FILE"
    "check v3500.vxt v1600.vxt|check takes one FILE"
    "check --json v3500.vxt|unknown option '--json'"
    "sheet v3500.vxt|sheet needs --svg OUT"
    "sheet --svg out.svg|sheet needs FILE"
    "sheet v3500.vxt --png out.png|unknown option '--png'")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 command)
  list(GET parts 1 message)
  separate_arguments(args UNIX_COMMAND "${command}")
  list(GET args 0 name)
  run_pmi(2 ${args})
  expect_one_error_line("^vexo-pmi: ${message}; try 'vexo-pmi ${name} --help'\n$" "${command}")
endforeach()

# --- help ---------------------------------------------------------------------------------------------
foreach(usage
    "convert::Usage: vexo-pmi convert IN OUT --save-version N \\[--text\\|--binary\\] \\[--quiet\\]\n"
    "check::Usage: vexo-pmi check FILE \\[--quiet\\]\n"
    "sheet::Usage: vexo-pmi sheet FILE --svg OUT \\[--quiet\\]\n")
  string(REPLACE "::" ";" parts "${usage}")
  list(GET parts 0 command)
  list(GET parts 1 regex)
  foreach(form "help ${command}" "${command} --help")
    separate_arguments(args UNIX_COMMAND "${form}")
    run_pmi(0 ${args})
    expect_quiet("${form}")
    expect_match("${OUT}" "^${regex}" "${form}")
  endforeach()
endforeach()
run_pmi(0 --help)
foreach(line "\n  convert IN OUT --save-version N" "\n  check FILE " "\n  sheet FILE --svg OUT\n"
    "\n  --quiet " "4 check found differences")
  expect_in("${OUT}" "${line}" "--help")
endforeach()
