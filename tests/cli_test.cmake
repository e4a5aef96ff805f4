# The vexo-pmi program end to end: cmake -DVEXO_PMI=<exe> -DWORK_DIR=<dir> -P cli_test.cmake

include(${CMAKE_CURRENT_LIST_DIR}/cli_support.cmake)

# The summary (from its entity total on) of a model less every entity of the classes given, and
# less the single entities given as "<class>#<n>": their lines, their counts in the classes line
# and their share of the total.
function(summary_without summary out_var)
  if(NOT summary MATCHES "^([0-9]+) entities\n")
    message(FATAL_ERROR "not a summary:\n${summary}")
  endif()
  set(total "${CMAKE_MATCH_1}")
  set(text "${summary}")
  foreach(item IN LISTS ARGN)
    if(item MATCHES "^([a-z_]+)#[0-9]+$")
      set(class "${CMAKE_MATCH_1}")
      if(NOT text MATCHES "\n  classes: [^\n]*(, ${class} ([0-9]+))")
        message(FATAL_ERROR "no ${class} in the classes of:\n${summary}")
      endif()
      math(EXPR left "${CMAKE_MATCH_2} - 1")
      string(REPLACE "${CMAKE_MATCH_1}" ", ${class} ${left}" text "${text}")
      math(EXPR total "${total} - 1")
      string(REGEX REPLACE "\n *${item}(: [^\n]*)?\n" "\n" text "${text}")
      continue()
    endif()
    set(class "${item}")
    if(NOT text MATCHES "\n  classes: [^\n]*(, ${class} ([0-9]+))")
      message(FATAL_ERROR "no ${class} in the classes of:\n${summary}")
    endif()
    math(EXPR total "${total} - ${CMAKE_MATCH_2}")
    string(REPLACE "${CMAKE_MATCH_1}" "" text "${text}")
    string(REGEX REPLACE "\n *${class}#[0-9]+[^\n]*" "" text "${text}")
    # References to them go too, from a list or leaving it empty ("none").
    string(REGEX REPLACE ", ${class}#[0-9]+" "" text "${text}")
    string(REGEX REPLACE "= ${class}#[0-9]+, " "= " text "${text}")
    string(REGEX REPLACE "= ${class}#[0-9]+" "= none" text "${text}")
  endforeach()
  string(REGEX REPLACE "^[0-9]+ entities" "${total} entities" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The summaries of the written and the read model of a demo run, as WRITTEN and READ.
function(demo_summaries output what)
  if(NOT output MATCHES "\nWritten model: ([^\n]*\n(  [^\n]*\n)*)")
    message(FATAL_ERROR "${what}: no summary of the written model in:\n${output}")
  endif()
  set(WRITTEN "${CMAKE_MATCH_1}" PARENT_SCOPE)
  if(NOT output MATCHES "\nRead model: ([^\n]*\n(  [^\n]*\n)*)")
    message(FATAL_ERROR "${what}: no summary of the read model in:\n${output}")
  endif()
  set(READ "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# The read model is the written one less the classes given, which the file does not hold.
# Leaves the summaries as WRITTEN and READ.
function(expect_read_is_written_without output what)
  demo_summaries("${output}" "${what}")
  summary_without("${WRITTEN}" expected ${ARGN})
  if(NOT READ STREQUAL expected)
    message(FATAL_ERROR "${what}: the read model is not the written one less ${ARGN}:\n"
      "${expected}\n--- read:\n${READ}")
  endif()
  set(WRITTEN "${WRITTEN}" PARENT_SCOPE)
  set(READ "${READ}" PARENT_SCOPE)
endfunction()

# The dimensions and roughness symbols of the sample part, as a summary shows them.
function(expect_dimension_summary summary what)
  expect_in("${summary}" "\n  dimension#1: members = face#1, face#3; copy member action = ignore; replace member action = take replacement; save behavior = save members; dimension = 25.40 +0.05/-0.02; type = plus-minus; subtype = linear; alphanumeric tolerances = none/none; note = \"at 20 deg C\"; valid = yes; note parts = prefix \"2X\", lower \"CMM\", suffix \"TYP\"; hole callout = none; fake dimension = none; dimension line = (45, 0, 0) to (45, 0, 25.4); display properties = null\n"
    "${what}: linear dimension")
  expect_in("${summary}" "\n  dimension#2: members = face#1, face#3; copy member action = ignore; replace member action = take replacement; save behavior = save members; dimension = 90.0 +0.5/-0.5; type = plus-minus; subtype = angle; alphanumeric tolerances = none/none; note = none; valid = yes; info = absent\n"
    "${what}: angle")
  expect_in("${summary}" "\n  dimension#3: members = face#2; copy member action = ignore; replace member action = take replacement; save behavior = save members; dimension = 12.00 +0.018/0; type = limits; subtype = diameter; alphanumeric tolerances = none/none; note = none; valid = yes; note parts = none; hole callout = \"2X ${diameter} 12 THRU\"; fake dimension = \"${diameter} 12 H7\"; dimension line = absent; display properties = null\n"
    "${what}: diameter")
  expect_in("${summary}" "\n    roughness#1: fields = \"Ra 1.6\", \"grind\"; obtention = 1; applicability = 0; scale factor = 1; display properties = null\n"
    "${what}: roughness of the top")
endfunction()

# The presentation entities of the sample part, as a summary shows them.
function(expect_presentation_summary summary what)
  expect_in("${summary}" "\n  display_properties#1: display point = (25, 15, 30); plane normal = (0, 0, 1); primary direction = (1, 0, 0); leaders = leader_general#1, leader_general#2; text properties = text_properties#1\n"
    "${what}: display properties")
  expect_in("${summary}" "\n  leader_general#1: head point = (20, 15, 10); tail point = (25, 15, 30); version = 3500\n  leader_general#2: head point = (40, 30, 10); tail point = (25, 15, 30); version = 3500\n"
    "${what}: leaders")
  expect_in("${summary}" "\n  text_properties#1: font type = 2; fixed pitch = no; bold = yes; italic = yes; underline = no; strike-through = no; overline = no; ratio = 0.8; slant = 0.25; height = 3.5; colour = (0, 0.2, 0.6)\n"
    "${what}: text properties")
endfunction()

# The presentation entities of the sample part, as a dump shows them: the display properties
# (the last top-level record) name the two leaders and the text properties, in that order.
function(expect_presentation_dump dump what)
  if(NOT dump MATCHES "\n    -3 display_properties \\[display_properties\\] tag [0-9]+ top-level\n        display point: \\(25, 15, 30\\)\n        plane normal: \\(0, 0, 1\\)\n        primary direction: \\(1, 0, 0\\)\n        leaders: \\$([0-9]+) leader_general, \\$([0-9]+) leader_general\n        text properties: \\$([0-9]+) text_properties\n")
    message(FATAL_ERROR "${what}: no display properties record 3 in:\n${dump}")
  endif()
  set(first_leader "${CMAKE_MATCH_1}")
  set(second_leader "${CMAKE_MATCH_2}")
  set(text_properties "${CMAKE_MATCH_3}")
  expect_match("${dump}" "\n      -${first_leader} leader_general \\[leader_general\\] tag [0-9]+\n          head point: \\(20, 15, 10\\)\n          tail point: \\(25, 15, 30\\)\n          version: 3500\n"
    "${what}: first leader")
  expect_match("${dump}" "\n      -${second_leader} leader_general \\[leader_general\\] tag [0-9]+\n          head point: \\(40, 30, 10\\)\n          tail point: \\(25, 15, 30\\)\n          version: 3500\n"
    "${what}: second leader")
  expect_match("${dump}" "\n      -${text_properties} text_properties \\[text_properties\\] tag [0-9]+\n          font type: 2\n          fixed pitch: no\n          bold: yes\n          italic: yes\n          underline: no\n          strike-through: no\n          overline: no\n          ratio: 0.8\n          slant: 0.25\n          height: 3.5\n          colour: \\(0, 0.2, 0.6\\)\n"
    "${what}: text properties")
endfunction()

# The datums of the sample part, as a summary shows them: A on the top face with an area target
# between two points, B on the side face with a point target on the side edge at the corner, C
# on the bore, and the frame A | B(M) | C.
function(expect_datum_summary summary what)
  expect_match("${summary}" "\n  drf#1: compartments = A \\| B\\(M\\) \\| C; references = dref#1, dref#2, dref#3; note = \"bore position\"; display properties = null\n"
    "${what}: frame")
  expect_capture("${summary}" "\n  dref#2: compartment = B\\(M\\); datums = (datum#[0-9]+); note = \"secondary\"; display properties = null\n"
    "${what}: second compartment")
  expect_in("${summary}" "\n  ${CAPTURED}: label = \"B\"; targets = datum_target#1; display properties = null\n"
    "${what}: datum B")
  expect_match("${summary}" "\n  datum_target#1: name = \"B1\"; note = \"corner point\"; type = 0; datum = datum#[0-9]+; geometry = edge#1; positions = point#1, null; display properties = null\n"
    "${what}: point target")
  expect_match("${summary}" "\n  datum_target#2: name = \"A1\"; note = \"area 30 x 20\"; type = 3; datum = datum#[0-9]+; geometry = face#1; positions = point#2, point#3; display properties = null\n"
    "${what}: area target")
  expect_match("${summary}" "\n  face#1: [^\n]*\n(    [^\n]*\n)*    datum#[0-9]+: datum = datum#[0-9]+\n"
    "${what}: datum attribute")
endfunction()

# The frame and a datum of the sample part, as a dump shows them.
function(expect_datum_dump dump what)
  # The frame hangs below the first feature control frame that names it.
  expect_groups("${dump}" "\n    -[0-9]+ geom_tol \\[[^\n]*(\n        [^\n]*)*\n      -4 drf \\[drf\\] tag [0-9]+ top-level\n          compartments: A \\| B\\(M\\) \\| C\n          references: \\$([0-9]+) dref, \\$[0-9]+ dref, \\$[0-9]+ dref\n"
    "${what}: frame")
  expect_capture("${dump}" "\n        -${CMAKE_MATCH_2} dref \\[dref\\] tag [0-9]+\n            compartment: A\n            datums: \\$([0-9]+) datum\n"
    "${what}: first compartment")
  # Datum A hangs below the attribute that ties it to the top face.
  expect_capture("${dump}" "\n    -[0-9]+ datum \\[datum-kepxpmi-attrib\\] tag [0-9]+\n        owner: \\$7 face\n        datum: \\$${CAPTURED} datum\n      -${CAPTURED} datum \\[datum\\] tag [0-9]+\n          label: \"A\"\n          targets: \\$([0-9]+) datum_target\n"
    "${what}: datum A")
  # The target hangs below the attribute that ties it to the face it stands on.
  expect_match("${dump}" "\n    -[0-9]+ datum_target \\[datum_target-kepxpmi-attrib\\] tag [0-9]+\n        owner: \\$7 face\n        target: \\$${CAPTURED} datum_target\n      -${CAPTURED} datum_target \\[datum_target\\] tag [0-9]+\n          name: \"A1\"\n          note: \"area 30 x 20\"\n          type: 3\n          datum: \\$[0-9]+ datum\n          geometry: \\$7 face\n          positions: \\$5 point, \\$6 point\n"
    "${what}: area target")
endfunction()

# The feature control frames of the sample part, as a dump or a summary shows them: a position
# with a diameter zone, maximum material and a projected zone in the frame A | B(M) | C; a
# composite surface profile, all around; a flatness without frame.
function(expect_tolerances text what separator)
  expect_in("${text}" "feature control frame${separator}[POS | DIA 0.1 (M) P 2 | A | B(M) | C]"
    "${what}: position")
  expect_in("${text}" "feature control frame${separator}[SPR | 0.2 U 0.1 | A | B(M) | C]"
    "${what}: profile")
  expect_in("${text}" "composite row${separator}[SPR | 0.05 | A]" "${what}: composite row")
  expect_in("${text}" "feature control frame${separator}[FLT | 0.05]" "${what}: flatness")
endfunction()

# Like expect_match, leaving the groups matched in CMAKE_MATCH_<n> of the caller.
macro(expect_groups text regex what)
  if(NOT "${text}" MATCHES "${regex}")
    message(FATAL_ERROR "${what}: no match for '${regex}' in:\n${text}")
  endif()
endmacro()

# The notes and captured views of the sample part, as a summary of the model written at a version
# from 2000 on shows them: three text notes in three fonts, a flag note, two views.
function(expect_notes_summary summary what)
  expect_groups("${summary}" "\n    text#1: text = \"BREAK ALL SHARP EDGES\"; wide text = \"BREAK ALL SHARP EDGES\"; display properties = (display_properties#[0-9]+)\n      collection_member#[0-9]+: collection = capture#1\n"
    "${what}: general note")
  expect_groups("${summary}" "\n  ${CMAKE_MATCH_1}: display point = .10, 40, 20.; [^\n]*; text properties = (text_properties#[0-9]+)\n"
    "${what}: general note display")
  expect_groups("${summary}" "\n  ${CMAKE_MATCH_1}: font type = 4; " "${what}: general note in ISO")
  expect_groups("${summary}" "\n    falgnote#1: wide text = \"1\"; display properties = display_properties#[0-9]+\n      collection_member#[0-9]+: collection = capture#1\n"
    "${what}: flag note")
  expect_groups("${summary}" "\n    text#3: text = \"R0.5 TYP\"; wide text = \"R0.5 TYP\"; display properties = (display_properties#[0-9]+)\n"
    "${what}: rim note")
  expect_groups("${summary}" "\n  ${CMAKE_MATCH_1}: display point = .35, 5, 20.; [^\n]*; text properties = (text_properties#[0-9]+)\n"
    "${what}: rim note display, from its extended info")
  expect_groups("${summary}" "\n  ${CMAKE_MATCH_1}: font type = 2; fixed pitch = no; bold = no; italic = yes; [^\n]*; height = 2; "
    "${what}: rim note in its own style, Din")
  expect_in("${summary}" "\n  capture#1: members = text#1, falgnote#1; copy member action = ignore; replace member action = take replacement; save behavior = save members; version = 3500; hidden text = absent; camera = \"Front\"; camera type = parallel; camera origin = (20, -100, 15); camera target = (20, 15, 15); view direction = (0, 1, 0); view direction normal = (0, 0, 1); view angle = 0.5; zoom = 1.5; clipping plane point = (20, 15, 15); clipping plane normal = (0, -1, 0)\n"
    "${what}: front view")
  expect_in("${summary}" "\n  capture#2: members = text#2; copy member action = ignore; replace member action = take replacement; save behavior = save members; version = 3500; hidden text = \"Review: material to be confirmed\"; camera = absent; clipping plane = absent\n"
    "${what}: review view")
endfunction()

set(callout "Ø 12 ◆ 公差")
set(diameter "Ø")
# Savable from version 1600 on; the extended info attribute is never saved.
set(presentation_classes display_properties leader_general text_properties)
# The datum classes are savable from version 1600 on; their records hold wide texts from 1800.
set(datum_classes datum datum_target dref drf)

# --- demo at the current version, into the default file ------------------------------------
run_pmi(0 demo)
expect_quiet("demo")
set(demo "${OUT}")
expect_match("${demo}" "^Saved vexo-demo.vxt: text form, version 3500, [0-9]+ bytes\n" "demo")
expect_match("${demo}" "\nRead vexo-demo.vxt: version 3500, [0-9]+ entities, 7 top-level\n" "demo")
expect_match("${demo}" "\n\nNot written, never saved: pmi_extended_info#1, pmi_extended_info#2\nEqual: yes, the read model saves to the same [0-9]+ bytes\n$"
  "demo")
# What was read is what was written, less the extended info that no save writes.
expect_read_is_written_without("${demo}" "demo" pmi_extended_info)
set(written "${WRITTEN}")
set(read "${READ}")
expect_in("${written}" "\n    kepxpmi#1\n    collection_member#4: collection = collection#1\n    collection_member#5: collection = dimension#3\n    roughness#2: fields = \"Ra 0.8\"; obtention = 2; applicability = 1; scale factor = 1; display properties = null\n    pmi_extended_info#1: display point = (20, 15, 12); plane normal = (0, -1, 0); primary direction = (1, 0, 0); leaders = leader_general#1\n"
  "demo summary: extended info")
expect_presentation_summary("${read}" "demo summary")
expect_notes_summary("${read}" "demo summary")
# The material note, read from its info, has lost its older style: from 1800 the style is saved
# only in display properties, and the note has none.
expect_in("${read}" "\n    text#2: text = \"MATERIAL AL 6061-T6\"; wide text = \"MATERIAL AL 6061-T6\"; display properties = null\n"
  "demo summary: material note")
expect_dimension_summary("${read}" "demo summary")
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
expect_datum_summary("${read}" "demo summary")
expect_tolerances("${read}" "demo summary" " = ")
expect_in("${read}" "note parts = prefix \"2X\", below \"BOTH BORES\"" "demo summary: position note")

set(demo_file "${WORK_DIR}/vexo-demo.vxt")
if(NOT EXISTS "${demo_file}")
  message(FATAL_ERROR "demo did not write ${demo_file}")
endif()
file(READ "${demo_file}" demo_text)
expect_match("${demo_text}" "^VEXO TEXT 3500 [0-9]+ [0-9]+\n @13 vexo-pmi demo @15 VEXO 35.0 LINUX @24 Thu Jan 01 00:00:00 2026\n"
  "demo file header")
expect_match("${demo_text}" "End-of-VEXO-data\n$" "demo file end")
string(REGEX MATCH "^VEXO TEXT [0-9]+ ([0-9]+)" header "${demo_text}")
set(entity_count "${CMAKE_MATCH_1}")
expect_in("${demo}" "Read vexo-demo.vxt: version 3500, ${entity_count} entities," "demo")
# The display properties record, with its inline records, as docs/file-format.md gives it.
expect_match("${demo_text}" "\n-3 display_properties:1 \\$-1 1 3500 \\$3 1 3500 25 15 30 0 0 1 1 0 0 2 \\$[0-9]+ \\$[0-9]+ \\$[0-9]+ #\n"
  "demo file: display properties")
expect_in("${demo_text}" " leader_general:1 $-1 3500 20 15 10 25 15 30 #\n" "demo file: leader")
expect_in("${demo_text}" " text_properties:1 $-1 1 3500 2 0 1 1 0 0 0 0.8 0.25 3.5 0 0.2 0.6 #\n"
  "demo file: text properties")
expect_not_in("${demo_text}" "pmi_extended_info" "demo file")
# The notes and views, as docs/file-format.md gives their records.
expect_match("${demo_text}" "\n-[0-9]+ text:3 kepxpmi:2 attrib:1 \\$[-0-9]+ \\$[-0-9]+ \\$[-0-9]+ \\$[0-9]+ 1 3500 \\$[0-9]+ @21 BREAK ALL SHARP EDGES #\n"
  "demo file: text note")
expect_match("${demo_text}" "\n-[0-9]+ falgnote:3 kepxpmi:2 attrib:1 \\$[-0-9]+ \\$[-0-9]+ \\$[-0-9]+ \\$[0-9]+ 1 3500 \\$[0-9]+ @1 1 #\n"
  "demo file: flag note")
expect_match("${demo_text}" "\n-[0-9]+ capture:2 collection:1 \\$-1 0 0 0 2 \\$[0-9]+ \\$[0-9]+ 0 3500 F T 3500 @5 Front 1 0.5 1.5 20 -100 15 20 15 15 0 1 0 0 0 1 T 3500 20 15 15 0 -1 0 #\n"
  "demo file: front view")
expect_match("${demo_text}" "\n-[0-9]+ capture:2 collection:1 \\$-1 0 0 0 1 \\$[0-9]+ 0 3500 T @32 Review: material to be confirmed F F #\n"
  "demo file: review view")

# --- demo at an older version --------------------------------------------------------------
run_pmi(0 demo --save-version 1600 --out v1600.vxt)
expect_quiet("demo --save-version 1600")
expect_match("${OUT}" "^Saved v1600.vxt: text form, version 1600, " "demo --save-version 1600")
expect_match("${OUT}" "\nRead v1600.vxt: version 1600, [0-9]+ entities, 7 top-level\n"
  "demo --save-version 1600")
# Captures are saved from version 2000 on, with the links of their members.
expect_match("${OUT}" "\n\nNot written, never saved: pmi_extended_info#1, pmi_extended_info#2\nNot written, not savable at version 1600: collection_member#8, collection_member#9, collection_member#10, capture#1, capture#2\nEqual: in part, the read model saves to the same [0-9]+ bytes but lacks the 5 entities that version 1600 cannot hold\n$"
  "demo --save-version 1600")
demo_summaries("${OUT}" "demo --save-version 1600")
expect_presentation_summary("${READ}" "demo --save-version 1600")
# Before 1800 a text note is saved in its older form, a multibyte text and its style, and a flag
# note without its text: what their infos held is not read back.
expect_in("${READ}" "\n    text#1: text = \"BREAK ALL SHARP EDGES\"; font type = 1 (Simplex); " "demo --save-version 1600")
expect_in("${READ}" "\n    text#2: text = \"MATERIAL AL 6061-T6\"; font type = 7 (Century); fixed pitch = no; bold = yes; "
  "demo --save-version 1600")
expect_in("${READ}" "\n    text#3: text = \"R0.5 TYP\"; font type = 2 (Din); fixed pitch = no; bold = no; italic = yes; "
  "demo --save-version 1600")
expect_in("${READ}" "\n    falgnote#1: info = absent\n" "demo --save-version 1600")
expect_not_in("${READ}" "capture#" "demo --save-version 1600")
expect_in("${READ}" "; dimension = 25.4 +0.05/-0.02; " "demo --save-version 1600: no value precision")
expect_dimension_summary("${WRITTEN}" "demo --save-version 1600: written model")
expect_datum_summary("${READ}" "demo --save-version 1600")
file(READ "${WORK_DIR}/v1600.vxt" v1600_text)
# Rows of two zone-modifier types and the frames in the attribute's record carry the same frames.
expect_tolerances("${READ}" "demo --save-version 1600" " = ")
expect_match("${v1600_text}" "^VEXO TEXT 1600 [0-9]+ 7\n @13 vexo-pmi demo @15 VEXO 16.0 LINUX "
  "v1600.vxt header")
expect_match("${v1600_text}" " text:3 kepxpmi:2 attrib:1 \\$-1 \\$[-0-9]+ \\$[-0-9]+ \\$[0-9]+ @19 MATERIAL AL 6061-T6 7 0 1 0 0 0 0 0 0 3 0 0 0 #\n"
  "v1600.vxt: material note")
expect_match("${v1600_text}" " falgnote:3 kepxpmi:2 attrib:1 \\$[-0-9]+ \\$[-0-9]+ \\$[-0-9]+ \\$[0-9]+ #\n"
  "v1600.vxt: flag note")
expect_not_in("${v1600_text}" " capture:" "v1600.vxt")
# Before 1800 a datum's label is a multibyte string, from 1800 on its info holds the wide one.
expect_in("${v1600_text}" " datum:1 $-1 1 $19 @1 A #\n" "v1600.vxt: a datum's label")
expect_in("${demo_text}" " datum:1 $-1 1 $19 1 3500 $-1 @1 A #\n" "demo file: a datum's info")
# The presentation records do not change with the version from which they are written.
expect_match("${v1600_text}" "\n-[0-9]+ display_properties:1 \\$-1 1 3500 \\$3 1 3500 25 15 30 0 0 1 1 0 0 2 \\$[0-9]+ \\$[0-9]+ \\$[0-9]+ #\n"
  "v1600.vxt: display properties")
expect_in("${v1600_text}" " text_properties:1 $-1 1 3500 2 0 1 1 0 0 0 0.8 0.25 3.5 0 0.2 0.6 #\n"
  "v1600.vxt: text properties")
# The worked example of docs/file-format.md quotes this file: its header and each of its records
# stand in it word for word.
file(READ "${CMAKE_CURRENT_LIST_DIR}/../docs/file-format.md" format_doc)
string(FIND "${format_doc}" "by `vexo-pmi demo --save-version 1600`" example_at)
if(example_at EQUAL -1)
  message(FATAL_ERROR "docs/file-format.md: no worked example of the demo at version 1600")
endif()
string(SUBSTRING "${format_doc}" ${example_at} -1 example)
string(REGEX MATCH "```\n([^`]*)```" example "${example}")
string(REGEX REPLACE "\n$" "" example "${CMAKE_MATCH_1}")
string(REPLACE "\n" ";" example_lines "${example}")
list(POP_FRONT example_lines example_header example_release)
expect_in("${v1600_text}" "${example_header}\n${example_release}\n" "docs/file-format.md: header of the 1600 example")
foreach(line IN LISTS example_lines)
  expect_in("${v1600_text}" "\n${line}\n" "docs/file-format.md: the 1600 example")
endforeach()

# From 2000 on the captures are written too, and the file holds what one of version 3500 holds.
run_pmi(0 demo --save-version 2000 --out v2000.vxt)
expect_quiet("demo --save-version 2000")
expect_match("${OUT}" "\n\nNot written, never saved: pmi_extended_info#1, pmi_extended_info#2\nEqual: yes, "
  "demo --save-version 2000")
# The read model is the written one less the extended info, what dimensions hold only from
# 2800 on (value precision, note parts, hole-callout and fake-dimension texts), the below text
# of a tolerance's structured note, which files before 3201 do not carry, and the third zone
# modifier of a row, which files of 3100 and before have no place for.
demo_summaries("${OUT}" "demo --save-version 2000")
summary_without("${WRITTEN}" expected pmi_extended_info)
foreach(summary IN ITEMS expected READ)
  string(REGEX REPLACE "\n  dimension#[0-9]+: [^\n]*" "" ${summary}_without_dimensions "${${summary}}")
  string(REGEX REPLACE ", below \"BOTH BORES\"" "" ${summary}_without_dimensions
    "${${summary}_without_dimensions}")
  string(REPLACE " (L) (F) (ST) |" " (L) (F) |" ${summary}_without_dimensions
    "${${summary}_without_dimensions}")
endforeach()
if(NOT READ_without_dimensions STREQUAL expected_without_dimensions)
  message(FATAL_ERROR "demo --save-version 2000: the read model is not the written one less "
    "extended info and dimension data:\n${expected}\n--- read:\n${READ}")
endif()
expect_notes_summary("${READ}" "demo --save-version 2000")
file(READ "${WORK_DIR}/v2000.vxt" v2000_text)
# but for those of the dimensions (no value precision before 2800, no note record before 3300)
# and the tolerances (rows of two bare zone-modifier types up to 3100, frames and composite rows
# in the attribute's record before 3400, the note in one string up to 3200).
foreach(version_text IN ITEMS v2000_text demo_text)
  string(REGEX REPLACE "^[^\n]*\n[^\n]*\n" "" records "${${version_text}}")
  string(REGEX REPLACE "\n-[0-9]+ (dimension|geom_tol):[^\n]*" "" records "\n${records}")
  set(${version_text}_records "${records}")
endforeach()
if(NOT v2000_text_records STREQUAL demo_text_records)
  message(FATAL_ERROR "v2000.vxt: records differ from those of version 3500:\n${v2000_text}")
endif()
expect_match("${v1600_text}" "\n-[0-9]+ roughness:3 kepxpmi:2 attrib:1 \\$-1 \\$[0-9]+ \\$[0-9]+ \\$7 2 @6 Ra 1.6 @5 grind 1 0 1 #\n"
  "v1600.vxt: roughness with narrow fields")
expect_match("${v1600_text}" "\n-[0-9]+ dimension:2 collection:1 \\$-1 0 0 0 2 \\$7 \\$9 0 1 1 25.4 0.05 -0.02 2 @0  @0  @11 at 20 deg C 1 #\n"
  "v1600.vxt: dimension without info")
expect_match("${demo_text}" "\n-[0-9]+ dimension:2 collection:1 \\$-1 0 0 0 2 \\$7 \\$9 0 1 1 25.4 2 0.05 -0.02 2 @0  @0  @11 at 20 deg C 1 1 3500 \\$-1 1 45 0 0 45 0 25.4 7 "
  "demo file: dimension with its info")

# Before 1600 the file holds no presentation entity; the demo says so and compares the rest.
run_pmi(0 demo --save-version 1500 --out v1500.vxt)
expect_quiet("demo --save-version 1500")
expect_match("${OUT}" "^Saved v1500.vxt: text form, version 1500, " "demo --save-version 1500")
if(NOT OUT MATCHES "\nRead v1500.vxt: version 1500, ([0-9]+) entities, 5 top-level\n")
  message(FATAL_ERROR "demo --save-version 1500: no read line in:\n${OUT}")
endif()
set(v1500_count "${CMAKE_MATCH_1}")
expect_match("${OUT}" "\n\nNot written, never saved: pmi_extended_info#1, pmi_extended_info#2\nNot written, not savable at version 1500: display_properties#1, drf#1, datum_target#1, leader_general#1, leader_general#2, text_properties#1, dref#1, dref#2, dref#3, datum_target#2, [^\n]*\nEqual: in part, the read model saves to the same [0-9]+ bytes but lacks the [0-9]+ entities that version 1500 cannot hold\n$"
  "demo --save-version 1500")
# The read model is the written one less what version 1500 cannot hold, the links of members to
# dimensions and captures among it; the links that stay are numbered anew.
demo_summaries("${OUT}" "demo --save-version 1500")
summary_without("${WRITTEN}" expected ${presentation_classes} ${datum_classes} geom_tol pmi_extended_info text falgnote
  capture dimension roughness "collection_member#2" "collection_member#3" "collection_member#5"
  "collection_member#6" "collection_member#7" "collection_member#8" "collection_member#9"
  "collection_member#10")
foreach(summary IN ITEMS expected READ)
  string(REGEX REPLACE "collection_member#[0-9]+" "collection_member#" ${summary}_renumbered
    "${${summary}}")
endforeach()
if(NOT READ_renumbered STREQUAL expected_renumbered)
  message(FATAL_ERROR "demo --save-version 1500: the read model is not the written one less what "
    "version 1500 cannot hold:\n${expected}\n--- read:\n${READ}")
endif()
expect_presentation_summary("${WRITTEN}" "demo --save-version 1500: written model")
file(READ "${WORK_DIR}/v1500.vxt" v1500_text)
expect_match("${v1500_text}" "^VEXO TEXT 1500 ${v1500_count} [0-9]+\n @13 vexo-pmi demo @15 VEXO 15.0 LINUX "
  "v1500.vxt header")
foreach(class IN LISTS presentation_classes datum_classes ITEMS geom_tol pmi_extended_info text falgnote capture dimension roughness)
  expect_not_in("${v1500_text}" " ${class}:" "v1500.vxt")
endforeach()

# --- dump ------------------------------------------------------------------------------------
run_pmi(0 dump vexo-demo.vxt)
expect_quiet("dump")
set(dump "${OUT}")
expect_match("${dump}" "Header\n  version: 3500 \\(35.0\\)\n  entities: ${entity_count}\n  top-level: [0-9]+\n"
  "dump header")
expect_in("${dump}" "\n  product id: \"vexo-pmi demo\"\n  release: \"VEXO 35.0 LINUX\"\n" "dump header")
expect_in("${dump}" "\n  date: \"Thu Jan 01 00:00:00 2026\"\n" "dump header")
expect_match("${dump}" "\n  -0 body \\[body\\] tag [0-9]+ top-level\n      faces: \\$7 face, \\$8 face, \\$9 face\n"
  "dump body")
expect_match("${dump}" "\n  -7 face \\[face\\] tag [0-9]+\n      body: \\$0 body\n      edges: \\$[0-9]+ edge, \\$[0-9]+ edge\n"
  "dump face")
expect_match("${dump}" "\n  -[0-9]+ integer_attrib \\[integer_attrib-name_attrib-attrib\\] tag [0-9]+\n      owner: \\$7 face\n      name: \"hole_count\"\n      value: 2\n"
  "dump integer attribute")
expect_in("${dump}" "\n      name: \"callout\"\n      value: \"${callout}\"\n" "dump wide string")
expect_match("${dump}" "\n  -2 point \\[point\\] tag [0-9]+ top-level\n      coords: \\(40, 30, 10\\)\n      owners: \\$[0-9]+ edge, \\$[0-9]+ datum_target\n"
  "dump point")
expect_match("${dump}" "\n      members: \\$7 face, \\$8 face\n" "dump collection")
expect_presentation_dump("${dump}" "dump")
# The PMI by the model entity that carries it: the top face's dimensions, roughness and note; the
# callout's display properties, saved for their own sake, on none; then the views and the model.
expect_match("${dump}" "\nPMI\n  on \\$7 face\n    -[0-9]+ dimension \\[" "dump: PMI of the top face")
expect_match("${dump}" "\n    -[0-9]+ text \\[text-kepxpmi-attrib\\][^\n]*\n(        [^\n]*\n)+      -[0-9]+ display_properties \\["
  "dump: the top face's note and the display properties that place it")
expect_match("${dump}" "\n  on no model entity\n    -3 display_properties \\[" "dump: PMI on no model entity")
expect_match("${dump}" "\nViews\n  -[0-9]+ capture \\[[^\n]*(\n      [^\n]*)+\n  -[0-9]+ capture \\[[^\n]*(\n      [^\n]*)+\nModel\n  -0 body \\["
  "dump: views, then the model")
expect_tolerances("${dump}" "dump" ": ")
expect_in("${dump}" "\n        note parts: upper \"2 SURFACES\", lower \"CMM\"\n" "dump: profile note")
expect_match("${dump}" "\n    -[0-9]+ text \\[text-kepxpmi-attrib\\] tag [0-9]+\n        owner: \\$[0-9]+ face\n        text: \"BREAK ALL SHARP EDGES\"\n        wide text: \"BREAK ALL SHARP EDGES\"\n        display properties: \\$[0-9]+ display_properties\n        attributes: \\$[0-9]+ collection_member\n"
  "dump text note")
expect_datum_dump("${dump}" "dump")
expect_match("${dump}" "\n    -[0-9]+ falgnote \\[falgnote-kepxpmi-attrib\\] tag [0-9]+\n        owner: \\$[0-9]+ face\n        wide text: \"1\"\n        display properties: \\$[0-9]+ display_properties\n"
  "dump flag note")
expect_match("${dump}" "\n  -[0-9]+ capture \\[capture-collection\\] tag [0-9]+\n      members: \\$[0-9]+ text, \\$[0-9]+ falgnote\n      copy member action: ignore\n      replace member action: take replacement\n      save behavior: save members\n      version: 3500\n      hidden text: absent\n      camera: \"Front\"\n      camera type: parallel\n      camera origin: \\(20, -100, 15\\)\n      camera target: \\(20, 15, 15\\)\n      view direction: \\(0, 1, 0\\)\n      view direction normal: \\(0, 0, 1\\)\n      view angle: 0.5\n      zoom: 1.5\n      clipping plane point: \\(20, 15, 15\\)\n      clipping plane normal: \\(0, -1, 0\\)\n"
  "dump front view")
expect_match("${dump}" "\n      hidden text: \"Review: material to be confirmed\"\n      camera: absent\n      clipping plane: absent\n"
  "dump review view")
expect_match("${dump}" "\n    -[0-9]+ dimension \\[dimension-collection\\] tag [0-9]+\n        members: \\$7 face, \\$9 face\n[^-]*        dimension: 25.40 \\+0.05/-0.02\n        type: plus-minus\n        subtype: linear\n"
  "dump linear dimension")
expect_in("${dump}" "\n        dimension: 90.0 +0.5/-0.5\n        type: plus-minus\n        subtype: angle\n"
  "dump angle")
expect_in("${dump}" "\n        note parts: prefix \"2X\", lower \"CMM\", suffix \"TYP\"\n" "dump note parts")
expect_in("${dump}" "\n        hole callout: \"2X ${diameter} 12 THRU\"\n        fake dimension: \"${diameter} 12 H7\"\n"
  "dump diameter")
expect_match("${dump}" "\n    -[0-9]+ roughness \\[roughness-kepxpmi-attrib\\] tag [0-9]+\n        owner: \\$7 face\n        fields: \"Ra 1.6\", \"grind\"\n        obtention: 1\n        applicability: 0\n        scale factor: 1\n"
  "dump roughness")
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
  expect_match("${dump}" "\n +-${CMAKE_MATCH_1} ${CMAKE_MATCH_2} \\[" "dump record list")
endforeach()

run_pmi(0 dump v1600.vxt)
expect_quiet("dump v1600.vxt")
expect_in("${OUT}" "\n  version: 1600 (16.0)\n" "dump v1600.vxt")
expect_in("${OUT}" "\n  release: \"VEXO 16.0 LINUX\"\n" "dump v1600.vxt")
expect_presentation_dump("${OUT}" "dump v1600.vxt")
expect_datum_dump("${OUT}" "dump v1600.vxt")

run_pmi(0 dump v1500.vxt)
expect_quiet("dump v1500.vxt")
expect_in("${OUT}" "\n  entities: ${v1500_count}\n  top-level: 5\n" "dump v1500.vxt")
foreach(class IN LISTS presentation_classes datum_classes)
  expect_not_in("${OUT}" " ${class} [" "dump v1500.vxt")
endforeach()
expect_not_in("${OUT}" "Warnings" "dump v1500.vxt")

# No save writes extended info, but a file may hold it: it is read and shown with its leaders.
file(WRITE "${WORK_DIR}/extended.vxt"
  "VEXO TEXT 3500 3 1\n @0  @15 VEXO 35.0 LINUX @1 d\n"
  "-0 point:1 $1 1 2 3 0 0 #\n"
  "-1 pmi_extended_info:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $0 3500 1 2 3 0 0 1 1 0 0 1 $2 #\n"
  "-2 leader_general:1 $-1 7 1 2 3 4 5 6 #\nEnd-of-VEXO-data\n")
run_pmi(0 dump extended.vxt)
expect_quiet("dump extended.vxt")
expect_in("${OUT}" "\n  on $0 point\n    -1 pmi_extended_info [pmi_extended_info-kepxpmi-attrib] tag "
  "dump extended.vxt")
expect_in("${OUT}" "\n        owner: $0 point\n        display point: (1, 2, 3)\n        plane normal: (0, 0, 1)\n        primary direction: (1, 0, 0)\n        leaders: $2 leader_general\n"
  "dump extended.vxt")
expect_in("${OUT}" "\n          head point: (1, 2, 3)\n          tail point: (4, 5, 6)\n          version: 7\n"
  "dump extended.vxt")
expect_not_in("${OUT}" "Warnings" "dump extended.vxt")

# Display properties and text properties without their records; a display properties record
# without a position record or leaders; text properties whose every field differs, so that each
# shows under its own name (flags other than 0 and 1 as numbers).
file(WRITE "${WORK_DIR}/records.vxt"
  "VEXO TEXT 3500 4 4\n @0  @15 VEXO 35.0 LINUX @1 d\n"
  "-0 display_properties:1 $-1 0 #\n-1 text_properties:1 $-1 0 #\n"
  "-2 display_properties:1 $-1 1 3500 $2 0 0 $3 #\n"
  "-3 text_properties:1 $-1 1 3500 9 2 3 4 5 6 7 0.5 -0.125 10 0.25 0.5 0.75 #\n"
  "End-of-VEXO-data\n")
run_pmi(0 dump records.vxt)
expect_quiet("dump records.vxt")
expect_match("${OUT}" "\n    -0 display_properties [^\n]*\n        record: absent\n    -1 text_properties [^\n]*\n        record: absent\n    -2 display_properties [^\n]*\n        position: absent\n        leaders: none\n        text properties: \\$3 text_properties\n"
  "dump records.vxt")
expect_in("${OUT}" "\n          font type: 9\n          fixed pitch: 2\n          bold: 3\n          italic: 4\n          underline: 5\n          strike-through: 6\n          overline: 7\n          ratio: 0.5\n          slant: -0.125\n          height: 10\n          colour: (0.25, 0.5, 0.75)\n"
  "dump records.vxt")
expect_not_in("${OUT}" "Warnings" "dump records.vxt")

# A record of a class not registered is read as its nearest registered ancestor, with a warning.
string(REPLACE " wstring_attrib:3 " " fancy_attrib:4 wstring_attrib:3 " unknown_text "${demo_text}")
file(WRITE "${WORK_DIR}/unknown.vxt" "${unknown_text}")
run_pmi(0 dump unknown.vxt)
expect_quiet("dump unknown.vxt")
expect_match("${OUT}" "\nWarnings\n  record [0-9]+: class fancy_attrib-wstring_attrib-name_attrib-attrib is not registered; read as wstring_attrib\n"
  "dump unknown.vxt")
expect_in("${OUT}" "\n      value: \"${callout}\"\n" "dump unknown.vxt")
# A class identifier may hold control bytes (the binary form allows any byte): the warning that
# names it keeps them escaped, as the dump's texts are, and to one line.
string(ASCII 27 escape)
string(REPLACE " wstring_attrib:3 " " fancy${escape}[2J_attrib:4 wstring_attrib:3 " control_text
  "${demo_text}")
file(WRITE "${WORK_DIR}/control.vxt" "${control_text}")
run_pmi(0 dump control.vxt)
expect_quiet("dump control.vxt")
expect_match("${OUT}" "\nWarnings\n  record [0-9]+: class fancy\\\\x1B\\[2J_attrib-wstring_attrib-name_attrib-attrib is not registered; read as wstring_attrib\n$"
  "dump control.vxt")
expect_not_in("${OUT}" "${escape}" "dump control.vxt")

# Strings keep the one-line-per-field layout: control bytes and quotes are escaped.
string(REPLACE "@6 Ra 1.6 #" "@8 Ra\n\"1.6\" #" escaped_text "${demo_text}")
file(WRITE "${WORK_DIR}/escaped.vxt" "${escaped_text}")
run_pmi(0 dump escaped.vxt)
expect_quiet("dump escaped.vxt")
expect_in("${OUT}" "\n      value: \"Ra\\n\\\"1.6\\\"\"\n" "dump escaped.vxt")
# A value of any size shows whole at the decimals its precision gives.
string(REPLACE " 0 1 1 25.4 2 0.05 -0.02 2 " " 0 1 1 1e100 2 0.05 -1e100 2 " huge_text "${demo_text}")
file(WRITE "${WORK_DIR}/huge.vxt" "${huge_text}")
run_pmi(0 dump huge.vxt)
expect_quiet("dump huge.vxt")
set(googol "10000000000000000159028911097599180468360808563945281389781327557747838772170381060813469985856815104")
expect_in("${OUT}" "\n        dimension: ${googol}.00 +0.05/-${googol}.00\n" "dump huge.vxt")
# So are a datum's label where the frames and rows that name it show it by label.
string(REPLACE " $-1 @1 A #" " $-1 @3 A\nZ #" label_text "${demo_text}")
file(WRITE "${WORK_DIR}/label.vxt" "${label_text}")
run_pmi(0 dump label.vxt)
expect_quiet("dump label.vxt")
expect_in("${OUT}" "\n          label: \"A\\nZ\"\n" "dump label.vxt")
expect_in("${OUT}" "\n          compartments: A\\nZ | B(M) | C\n" "dump label.vxt")
expect_in("${OUT}" "\n            compartment: A\\nZ\n" "dump label.vxt")
expect_in("${OUT}" "feature control frame: [POS | DIA 0.1 (M) P 2 | A\\nZ | B(M) | C]\n"
  "dump label.vxt")
expect_not_in("${OUT}" "\nZ" "dump label.vxt")
# The JSON dump holds the label as it is.
run_pmi(0 dump --json label.vxt)
expect_in("${OUT}" "\"datums\": [\n" "dump --json label.vxt")
expect_in("${OUT}" "\"A\\nZ\",\n" "dump --json label.vxt")

# The collection's settings other than the defaults.
string(REGEX REPLACE "(\n-[0-9]+ collection:1 \\$[0-9]+) 0 0 0 " "\\1 1 1 1 " settings_text
  "${demo_text}")
file(WRITE "${WORK_DIR}/settings.vxt" "${settings_text}")
run_pmi(0 dump settings.vxt)
expect_quiet("dump settings.vxt")
expect_in("${OUT}" "\n      copy member action: add copy\n      replace member action: drop member\n      save behavior: save alone\n"
  "dump settings.vxt")

# A record nothing refers to is dropped by the restore, and the dump says it is not shown.
file(WRITE "${WORK_DIR}/orphan.vxt"
  "VEXO TEXT 3500 2 1\n @1 x @0  @1 d\n-0 body:1 $-1 0 #\n-1 edge:1 $-1 $-1 #\nEnd-of-VEXO-data\n")
run_pmi(0 dump orphan.vxt)
expect_quiet("dump orphan.vxt")
expect_in("${OUT}" "\n  -0 body [body] tag " "dump orphan.vxt")
expect_not_in("${OUT}" " edge [edge]" "dump orphan.vxt")
expect_in("${OUT}" "\n  (1 of the file's records are not shown: no entity shown leads to them)\n"
  "dump orphan.vxt")
expect_match("${OUT}" "\nWarnings\n  record 1: [^\n]+\n$" "dump orphan.vxt")

# Notes nested DEPTH deep on a face, each owned by the one before: their dump's size as
# DUMP_SIZE, the dump as DUMP.
function(dump_nested_notes depth)
  set(records "-0 body:1 $-1 1 $1 #\n-1 face:1 $2 $0 0 #\n")
  math(EXPR last "${depth} + 1")
  foreach(record RANGE 2 ${last})
    math(EXPR owner "${record} - 1")
    math(EXPR first "${record} + 1")
    if(record EQUAL last)
      set(first "-1")
    endif()
    string(APPEND records "-${record} text:3 kepxpmi:2 attrib:1 $${first} $-1 $-1 $${owner} 1 3500 $-1 @1 N #\n")
  endforeach()
  math(EXPR count "${depth} + 2")
  file(WRITE "${WORK_DIR}/nested-${depth}.vxt"
    "VEXO TEXT 3500 ${count} 1\n @0  @15 VEXO 35.0 LINUX @1 d\n${records}End-of-VEXO-data\n")
  run_pmi(0 dump nested-${depth}.vxt)
  expect_quiet("dump nested-${depth}.vxt")
  string(LENGTH "${OUT}" size)
  set(DUMP_SIZE "${size}" PARENT_SCOPE)
  set(DUMP "${OUT}" PARENT_SCOPE)
endfunction()

# Indentation stops growing 16 levels down and the depth is written instead, so the dump of a
# chain twice as deep is about twice as long, not four times.
dump_nested_notes(400)
set(size_400 "${DUMP_SIZE}")
expect_in("${DUMP}" "\n                                    -18 text [text-kepxpmi-attrib] tag "
  "dump nested-400.vxt: the deepest level indented")
expect_in("${DUMP}" "\n                                    [depth 17] -19 text [text-kepxpmi-attrib] tag "
  "dump nested-400.vxt: the first level past it")
expect_in("${DUMP}" "\n                                    [depth 399] -401 text [text-kepxpmi-attrib] tag "
  "dump nested-400.vxt: the deepest note")
expect_in("${DUMP}" "\n                                        owner: $400 text\n" "dump nested-400.vxt")
dump_nested_notes(800)
math(EXPR limit "${size_400} * 21 / 10")
if(DUMP_SIZE GREATER limit)
  message(FATAL_ERROR "dump of notes nested 800 deep: ${DUMP_SIZE} bytes, more than 2.1 times the ${size_400} of 400 deep")
endif()

# --- demo --assembly: a flattened assembly, in both forms ------------------------------------
# Two placements of a plate annotated apart through property owners become one body of six
# faces: datum A stands on the top faces of both placements, B on the first side, the
# tolerance's frame names copies of both, and the view shows the copies of A, the tolerance and
# the note.
foreach(form text binary)
  if(form STREQUAL "binary")
    set(file assembly.vxb)
    run_pmi(0 demo --assembly --binary --out ${file})
  else()
    set(file assembly.vxt)
    run_pmi(0 demo --assembly --out ${file})
  endif()
  set(what "demo --assembly (${form})")
  expect_quiet("${what}")
  expect_match("${OUT}" "^Saved ${file}: ${form} form, version 3500, [0-9]+ bytes\n" "${what}")
  expect_in("${OUT}" "\nRead ${file}: version 3500, 45 entities, 2 top-level\n" "${what}")
  expect_match("${OUT}" "\nEqual: yes, the read model saves to the same [0-9]+ bytes\n$" "${what}")
  demo_summaries("${OUT}" "${what}")
  foreach(summary WRITTEN READ)
    expect_in("${${summary}}" "\n  body#1: faces = face#1, face#2, face#3, face#4, face#5, face#6\n"
      "${what}: ${summary} body")
    expect_in("${${summary}}" "\n  capture#1: members = datum#1, geom_tol#1, text#1;"
      "${what}: ${summary} view")
    expect_in("${${summary}}" "\n    geom_tol#1: feature control frame = [POS | DIA 0.1 (M) P 15 | A | B]; frames = drf#1;"
      "${what}: ${summary} tolerance")
    expect_in("${${summary}}" "\n  datum_target#1: name = \"A1\"; note = \"whole face\"; type = 3; datum = datum#3; geometry = collection#1;"
      "${what}: ${summary} target of A")
    expect_in("${${summary}}" "\n  collection#1: members = face#1, face#4;" "${what}: ${summary} A's faces")
    expect_in("${${summary}}" "\n  dref#1: compartment = A; datums = datum#5;" "${what}: ${summary} frame")
    expect_in("${${summary}}" "wide text = \"SECOND PLATE: DEBURR\"" "${what}: ${summary} note")
    expect_in("${${summary}}" "\n    roughness#1: fields = \"Ra 0.8\";" "${what}: ${summary} roughness")
  endforeach()
endforeach()

# --- the binary form --------------------------------------------------------------------------
# The same part in the binary form, into the default file of that form, reads back equal, and its
# dump lists what the text dump does.
run_pmi(0 demo --binary)
expect_quiet("demo --binary")
expect_match("${OUT}" "^Saved vexo-demo.vxb: binary form, version 3500, [0-9]+ bytes\n" "demo --binary")
expect_in("${OUT}" "\nEqual: yes, the read model saves to the same " "demo --binary")
file(READ "${WORK_DIR}/vexo-demo.vxb" binary_start LIMIT 8 HEX)
if(NOT binary_start STREQUAL "5645584f42494e00")
  message(FATAL_ERROR "demo --binary: the file starts with ${binary_start}, not VEXOBIN")
endif()
run_pmi(0 dump vexo-demo.vxb)
expect_quiet("dump vexo-demo.vxb")
expect_match("${OUT}" "^File vexo-demo.vxb \\(binary form\\)\n" "dump vexo-demo.vxb")
string(REGEX REPLACE "^File [^\n]*\n" "" binary_listing "${OUT}")
string(REGEX REPLACE "^File [^\n]*\n" "" text_listing "${dump}")
if(NOT binary_listing STREQUAL text_listing)
  message(FATAL_ERROR "the dumps of the binary and the text file differ:\n${binary_listing}\n---\n${text_listing}")
endif()

# --- input that cannot be rewound --------------------------------------------------------------
# Runs `cmake -E cat FILE | vexo-pmi ARGN` in WORK_DIR; leaves OUT and ERR.
function(run_pmi_on_pipe expected_status file)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${file}" COMMAND "${VEXO_PMI}" ${ARGN}
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected_status}")
    message(FATAL_ERROR "cat ${file} | vexo-pmi ${ARGN}: exit status ${status}, expected "
      "${expected_status}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
  set(ERR "${err}" PARENT_SCOPE)
endfunction()

# Each form, through '-' and through /dev/stdin on a pipe, gives the dump of the file itself.
foreach(form_file IN ITEMS vexo-demo.vxt vexo-demo.vxb)
  run_pmi(0 dump ${form_file})
  string(REGEX REPLACE "^File [^\n]*\n" "" from_file "${OUT}")
  foreach(name - /dev/stdin)
    run_pmi_on_pipe(0 ${form_file} dump ${name})
    expect_quiet("dump ${name} of ${form_file} on a pipe")
    if(name STREQUAL "-")
      set(shown "standard input")
    else()
      set(shown "${name}")
    endif()
    expect_match("${OUT}" "^File ${shown} \\((text|binary) form\\)\n" "dump ${name} of ${form_file}")
    string(REGEX REPLACE "^File [^\n]*\n" "" from_pipe "${OUT}")
    if(NOT from_pipe STREQUAL from_file)
      message(FATAL_ERROR "dump ${name} of ${form_file} on a pipe differs from the file's dump:\n"
        "${from_pipe}")
    endif()
  endforeach()
endforeach()

# A FIFO: a writer runs beside the program, which opens the FIFO by name.
set(fifo "${WORK_DIR}/part.fifo")
execute_process(COMMAND mkfifo "${fifo}" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "mkfifo ${fifo} failed")
endif()
execute_process(COMMAND sh -c "cat vexo-demo.vxt > part.fifo" COMMAND "${VEXO_PMI}" dump part.fifo
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULTS_VARIABLE statuses OUTPUT_VARIABLE OUT ERROR_VARIABLE ERR)
if(NOT statuses STREQUAL "0;0")
  message(FATAL_ERROR "dump of a FIFO: exit statuses ${statuses}\nstdout:\n${OUT}\nstderr:\n${ERR}")
endif()
expect_quiet("dump of a FIFO")
expect_match("${OUT}" "^File part.fifo \\(text form\\)\n" "dump of a FIFO")
string(REGEX REPLACE "^File [^\n]*\n" "" from_fifo "${OUT}")
if(NOT from_fifo STREQUAL text_listing)
  message(FATAL_ERROR "the dump of a FIFO differs from the file's dump:\n${from_fifo}")
endif()

# Input that does not start as a save file is refused from its first bytes, without waiting for
# the end of a stream that may have none (/dev/zero, a pipe left open): the writer finds the
# reader gone when it writes again.
execute_process(COMMAND sh -c "printf 'garbage'; sleep 3; printf 'more'"
  COMMAND "${VEXO_PMI}" dump -
  WORKING_DIRECTORY "${WORK_DIR}" RESULTS_VARIABLE statuses OUTPUT_VARIABLE OUT ERROR_VARIABLE ERR)
list(GET statuses 0 writer)
list(GET statuses 1 reader)
if(NOT reader EQUAL 1 OR writer EQUAL 0)
  message(FATAL_ERROR "dump - of an endless stream: exit statuses ${statuses} (the reader waited "
    "for the stream's end)\n${ERR}")
endif()
expect_one_error_line("^vexo-pmi: standard input: not a kernel file: " "dump - of an endless stream")

# --- unreadable and malformed files ------------------------------------------------------------
run_pmi(1 dump missing.vxt)
expect_one_error_line("^vexo-pmi: missing.vxt: " "dump of a missing file")

string(LENGTH "${demo_text}" demo_length)
math(EXPR half "${demo_length} / 2")
string(SUBSTRING "${demo_text}" 0 ${half} truncated)
file(WRITE "${WORK_DIR}/truncated.vxt" "${truncated}")
run_pmi(1 dump truncated.vxt)
expect_one_error_line("^vexo-pmi: truncated.vxt: " "dump of a file cut in half")
run_pmi_on_pipe(1 truncated.vxt dump -)
expect_one_error_line("^vexo-pmi: standard input: " "dump - of a file cut in half")

string(FIND "${demo_text}" "End-of-VEXO-data" footer_at)
string(SUBSTRING "${demo_text}" 0 ${footer_at} no_footer)
file(WRITE "${WORK_DIR}/no_footer.vxt" "${no_footer}")
run_pmi(1 dump no_footer.vxt)
expect_one_error_line("^vexo-pmi: no_footer.vxt: " "dump of a file without its end marker")

string(REGEX REPLACE "^VEXO TEXT" "VEXO TEXX" bad_magic "${demo_text}")
file(WRITE "${WORK_DIR}/bad_magic.vxt" "${bad_magic}")
run_pmi(1 dump bad_magic.vxt)
expect_one_error_line("^vexo-pmi: bad_magic.vxt: not a kernel file" "dump of a file with wrong magic")

run_pmi(1 dump .)
expect_one_error_line("^vexo-pmi: \\.: is a directory\n" "dump of a directory")

run_pmi(1 demo --out no_such_dir/part.vxt)
expect_one_error_line("^vexo-pmi: no_such_dir/part.vxt: " "demo into a missing directory")

# The demo reads back the file it wrote, even one named '-', never standard input.
file(WRITE "${WORK_DIR}/not_a_part.txt" "not a part\n")
execute_process(COMMAND "${VEXO_PMI}" demo --out - WORKING_DIRECTORY "${WORK_DIR}"
  INPUT_FILE "${WORK_DIR}/not_a_part.txt" RESULT_VARIABLE status OUTPUT_VARIABLE OUT
  ERROR_VARIABLE ERR)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "demo --out -: exit status ${status}\n${OUT}\n${ERR}")
endif()
expect_quiet("demo --out -")
expect_match("${OUT}" "^Saved -: text form, version 3500, [0-9]+ bytes\nRead -: version 3500, "
  "demo --out -")
file(READ "${WORK_DIR}/-" dash_text)
if(NOT dash_text STREQUAL demo_text)
  message(FATAL_ERROR "demo --out - did not write the sample part into the file '-'")
endif()
file(REMOVE "${WORK_DIR}/-")

# Output that cannot be written is a failure, whichever command printed it.
foreach(command "dump vexo-demo.vxt" "dump --json vexo-demo.vxt" "check vexo-demo.vxt"
    "demo --out full.vxt" "help")
  separate_arguments(args UNIX_COMMAND "${command}")
  execute_process(COMMAND "${VEXO_PMI}" ${args} WORKING_DIRECTORY "${WORK_DIR}"
    OUTPUT_FILE /dev/full RESULT_VARIABLE status ERROR_VARIABLE ERR)
  if(NOT status EQUAL 1)
    message(FATAL_ERROR "${command} > /dev/full: exit status ${status}, expected 1\n${ERR}")
  endif()
  set(OUT "")
  expect_one_error_line("^vexo-pmi: standard output: " "${command} > /dev/full")
endforeach()

# --- usage errors ------------------------------------------------------------------------------
run_pmi(2 frobnicate)
expect_one_error_line("frobnicate.*--help" "unknown command")
run_pmi(2)
expect_one_error_line("--help" "no command")
run_pmi(2 dump)
expect_one_error_line("--help" "dump without a file")
run_pmi(2 dump vexo-demo.vxt v1600.vxt)
expect_one_error_line("--help" "dump with two files")
run_pmi(2 dump --verbose vexo-demo.vxt)
expect_one_error_line("--verbose.*--help" "dump with an unknown option")
run_pmi(2 demo --bogus)
expect_one_error_line("--bogus.*--help" "demo with an unknown option")
run_pmi(2 demo --out)
expect_one_error_line("--out.*--help" "demo --out without a file")
# The save version has its own option; --version is the program's.
run_pmi(2 demo --version 1600)
expect_one_error_line("unknown option '--version'.*--help" "demo --version")
run_pmi(2 --frobnicate)
expect_one_error_line("unknown option '--frobnicate'.*--help" "unknown option")
run_pmi(2 demo --save-version 35.0)
expect_one_error_line("35.0.*--help" "demo --save-version not a number")
run_pmi(2 demo --save-version 9999 --out too_new.vxt)
expect_one_error_line("--help" "demo --save-version past the current one")
if(EXISTS "${WORK_DIR}/too_new.vxt")
  message(FATAL_ERROR "demo with a rejected version still wrote a file")
endif()

# --- the end-of-run check -----------------------------------------------------------------------
# Whenever the program reports kernel memory left behind, its exit status says so too. Extended
# info whose leader is display properties: the restore drops the wrong-class reference, and the
# display properties entity may be left with no one holding it.
file(WRITE "${WORK_DIR}/stray.vxt"
  "VEXO TEXT 3500 3 1\n @0  @15 VEXO 35.0 LINUX @1 d\n"
  "-0 point:1 $1 1 2 3 0 0 #\n"
  "-1 pmi_extended_info:3 kepxpmi:2 attrib:1 $-1 $-1 $-1 $0 3500 1 2 3 0 0 1 1 0 0 1 $2 #\n"
  "-2 display_properties:1 $-1 0 #\nEnd-of-VEXO-data\n")
# The program's own check is tested, not the leak sanitizer's, which would abort the run first.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:detect_leaks=0"
  "${VEXO_PMI}" dump stray.vxt WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE status OUTPUT_VARIABLE OUT ERROR_VARIABLE ERR)
if(ERR MATCHES "internal error")
  if(NOT status EQUAL 3)
    message(FATAL_ERROR "dump stray.vxt: exit status ${status} after an internal error:\n${ERR}")
  endif()
elseif(NOT status EQUAL 0 OR NOT ERR STREQUAL "")
  message(FATAL_ERROR "dump stray.vxt: exit status ${status}\nstderr:\n${ERR}")
endif()

# --- help --------------------------------------------------------------------------------------
foreach(form "--help" "help")
  run_pmi(0 ${form})
  expect_quiet("${form}")
  expect_match("${OUT}" "^Usage: vexo-pmi <command>" "${form}")
  expect_in("${OUT}" "\n  demo " "${form}")
  expect_in("${OUT}" "\n  dump " "${form}")
endforeach()
foreach(option IN ITEMS "--save-version N" "--binary" ".vxt" ".vxb" "'-'" "--version"
    "3 internal error")
  expect_in("${OUT}" "${option}" "help")
endforeach()
run_pmi(0 help help)
expect_quiet("help help")
expect_match("${OUT}" "^Usage: vexo-pmi <command>" "help help")
run_pmi(0 demo --help)
expect_quiet("demo --help")
expect_match("${OUT}" "^Usage: vexo-pmi demo \\[--assembly\\] \\[--out FILE\\] \\[--save-version N\\] \\[--binary\\]\n"
  "demo --help")
# Each default sits under its own option.
expect_match("${OUT}" "\n  --out FILE +[^\n]*vexo-demo.vxt, or vexo-demo.vxb with\n +--binary"
  "demo --help")
expect_match("${OUT}" "\n  --save-version N +[^\n]*\n +\\(default: the current version, 3500\\)\n  --binary "
  "demo --help")
run_pmi(0 dump --help)
expect_quiet("dump --help")
expect_match("${OUT}" "^Usage: vexo-pmi dump FILE \\[--json\\] \\[--quiet\\]\n" "dump --help")
run_pmi(0 help dump)
expect_match("${OUT}" "^Usage: vexo-pmi dump FILE " "help dump")
run_pmi(0 help demo)
expect_match("${OUT}" "^Usage: vexo-pmi demo " "help demo")
run_pmi(2 help frobnicate)
expect_one_error_line("frobnicate.*--help" "help on an unknown command")
run_pmi(2 help demo dump)
expect_one_error_line("help takes one COMMAND.*--help" "help on two commands")

# --- the program's version ------------------------------------------------------------------------
run_pmi(0 --version)
expect_quiet("--version")
expect_match("${OUT}" "^vexo-pmi [0-9]+\\.[0-9]+\nlibraries: KEPXVexoPMIEntities [0-9]+\\.[0-9]+, vexo_kernel [0-9]+\\.[0-9]+\nsave files: writes version 3500, reads versions 100 to 3500\n$"
  "--version")
