# The annotation sheet of the sample part rendered by headless Chromium into a PNG of the
# sheet's own size: the SVG opens in a browser and draws something. Where no Chromium can be had
# (scripts/ensure-deps installs Debian's when it can), the test says it is skipped, which its
# SKIP_REGULAR_EXPRESSION turns into a skip.
# cmake -DVEXO_PMI=<exe> -DWORK_DIR=<dir> [-DCHROMIUM=<exe>] -P sheet_screenshot_test.cmake

include(${CMAKE_CURRENT_LIST_DIR}/cli_support.cmake)

if(NOT CHROMIUM)
  find_program(CHROMIUM NAMES chromium chromium-browser)
endif()
if(NOT CHROMIUM)
  message("SKIPPED: no Chromium to render the sheet in (Debian's chromium package)")
  return()
endif()

run_pmi(0 demo --out part.vxt)
run_pmi(0 sheet part.vxt --svg sheet.svg)
file(READ "${WORK_DIR}/sheet.svg" svg)
if(NOT svg MATCHES "<svg [^>]* width=\"([0-9]+)\" height=\"([0-9]+)\"")
  message(FATAL_ERROR "sheet.svg has no whole width and height:\n${svg}")
endif()
set(width "${CMAKE_MATCH_1}")
set(height "${CMAKE_MATCH_2}")

# Root may run Chromium only without its sandbox; a profile of its own keeps the run apart from
# any other.
execute_process(COMMAND "${CHROMIUM}" --headless --no-sandbox --disable-gpu --hide-scrollbars
  --no-first-run --user-data-dir=${WORK_DIR}/profile --window-size=${width},${height}
  --screenshot=${WORK_DIR}/sheet.png file://${WORK_DIR}/sheet.svg
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK_DIR}/sheet.png")
  message(FATAL_ERROR "Chromium did not render the sheet: status ${status}\n${out}\n${err}")
endif()

# A PNG of the sheet's size (its IHDR chunk), large enough to hold more than a blank page.
file(READ "${WORK_DIR}/sheet.png" png HEX)
string(SUBSTRING "${png}" 0 16 signature)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "sheet.png is not a PNG")
endif()
string(SUBSTRING "${png}" 32 8 png_width)
string(SUBSTRING "${png}" 40 8 png_height)
math(EXPR png_width "0x${png_width}")
math(EXPR png_height "0x${png_height}")
if(NOT png_width EQUAL width OR NOT png_height EQUAL height)
  message(FATAL_ERROR "sheet.png is ${png_width} x ${png_height}, the sheet ${width} x ${height}")
endif()
file(SIZE "${WORK_DIR}/sheet.png" size)
if(size LESS 20000)
  message(FATAL_ERROR "sheet.png holds only ${size} bytes: the sheet drew next to nothing")
endif()
message(STATUS "sheet.png: ${png_width} x ${png_height}, ${size} bytes")
