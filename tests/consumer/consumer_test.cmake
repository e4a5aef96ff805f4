# Installs the libraries into a fresh prefix and builds a program that only restores files
# against it, as Debian builds (-Wl,--as-needed), through the CMake package and through
# pkg-config; each build must restore the files of vexo-pmi's demo with every class registered.
#
# cmake -DLINKAGE=shared|static -DPROJECT_SOURCE=<dir> -DPROJECT_BUILD=<dir> -DWORK_DIR=<dir>
#       -DGENERATOR=<generator> -DCXX=<compiler> -DBUILD_TYPE=<type> -DSANITIZE=ON|OFF
#       -DLIBDIR=<libdir> -P consumer_test.cmake
#
# shared: installs PROJECT_BUILD. static: configures WORK_DIR/build from PROJECT_SOURCE with
# BUILD_SHARED_LIBS=OFF (kept between runs, so a rerun only rebuilds what changed) and installs
# that.

foreach(var LINKAGE PROJECT_SOURCE PROJECT_BUILD WORK_DIR GENERATOR CXX LIBDIR)
  if(NOT ${var})
    message(FATAL_ERROR "consumer_test.cmake needs -D${var}=...")
  endif()
endforeach()
set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${prefix}" "${WORK_DIR}/cmake" "${WORK_DIR}/pkg-config" "${WORK_DIR}/files")
file(MAKE_DIRECTORY "${WORK_DIR}/pkg-config" "${WORK_DIR}/files")

# Runs a command and stops the test when it fails; leaves OUT.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: exit status ${status}\n${ARGN}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
endfunction()

# The consumers link the sanitizer runtime when the libraries were built with it.
set(flags "")
if(SANITIZE)
  set(flags -fsanitize=address,undefined)
endif()
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
if(cores GREATER 6)
  set(cores 6)
endif()

if(LINKAGE STREQUAL "static")
  set(PROJECT_BUILD "${WORK_DIR}/build")
  run("configuring the static libraries" "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE}"
    -B "${PROJECT_BUILD}" -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}"
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" -DVEXO_SANITIZE=${SANITIZE} -DBUILD_SHARED_LIBS=OFF
    -DVEXO_BUILD_TESTS=OFF -DVEXO_BUILD_BENCHMARKS=OFF -DVEXO_BUILD_FUZZERS=OFF)
  run("building the static libraries" "${CMAKE_COMMAND}" --build "${PROJECT_BUILD}"
    --parallel ${cores})
endif()
run("installing" "${CMAKE_COMMAND}" --install "${PROJECT_BUILD}" --prefix "${prefix}")

set(suffix .so)
if(LINKAGE STREQUAL "static")
  set(suffix .a)
endif()
foreach(library KEPXVexoPMIEntities vexo_kernel)
  if(NOT EXISTS "${prefix}/${LIBDIR}/lib${library}${suffix}")
    message(FATAL_ERROR "no lib${library}${suffix} in ${prefix}/${LIBDIR}")
  endif()
endforeach()

# The libraries carry no rpath of their own; the installed program finds them through its own.
if(LINKAGE STREQUAL "shared")
  foreach(library KEPXVexoPMIEntities vexo_kernel)
    run("readelf lib${library}.so" readelf -d "${prefix}/${LIBDIR}/lib${library}.so")
    if(OUT MATCHES "R(UN)?PATH")
      message(FATAL_ERROR "lib${library}.so carries an rpath:\n${OUT}")
    endif()
  endforeach()
endif()
run("vexo-pmi demo" "${prefix}/bin/vexo-pmi" demo --out "${WORK_DIR}/files/part.vxt")
run("vexo-pmi demo --binary" "${prefix}/bin/vexo-pmi" demo --binary
  --out "${WORK_DIR}/files/part.vxb")

# The demo's top-level entities, each read as its own class and without a warning.
function(expect_restores program what)
  foreach(file part.vxt part.vxb)
    run("${what}: restore_only ${file}" "${program}" "${WORK_DIR}/files/${file}")
    if(NOT OUT STREQUAL "body\ncollection\npoint\ndisplay_properties\ndrf\npoint\npoint\n")
      message(FATAL_ERROR "${what}: restore_only ${file} printed:\n${OUT}")
    endif()
  endforeach()
endfunction()

# --- find_package ------------------------------------------------------------------------------
run("configuring the CMake consumer" "${CMAKE_COMMAND}"
  -S "${CMAKE_CURRENT_LIST_DIR}" -B "${WORK_DIR}/cmake" -G "${GENERATOR}"
  "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${flags}"
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--as-needed ${flags}")
run("building the CMake consumer" "${CMAKE_COMMAND}" --build "${WORK_DIR}/cmake")
expect_restores("${WORK_DIR}/cmake/restore_only" "find_package")

# --- pkg-config ---------------------------------------------------------------------------------
# The installed .pc file must name this prefix, not the one the build was configured with.
set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
run("pkg-config --cflags" pkg-config --cflags KEPXVexoPMIEntities)
string(STRIP "${OUT}" cflags)
if(NOT cflags MATCHES "^-I([^ ]+)$")
  message(FATAL_ERROR "pkg-config --cflags: ${cflags}")
endif()
file(REAL_PATH "${CMAKE_MATCH_1}" include_dir)
file(REAL_PATH "${prefix}/include" installed_include_dir)
if(NOT include_dir STREQUAL installed_include_dir)
  message(FATAL_ERROR "pkg-config --cflags names ${include_dir}, not ${installed_include_dir}")
endif()
run("pkg-config --libs" pkg-config --libs KEPXVexoPMIEntities)
separate_arguments(libs UNIX_COMMAND "${OUT}")
run("pkg-config --variable=libdir" pkg-config --variable=libdir KEPXVexoPMIEntities)
string(STRIP "${OUT}" libdir)
set(program "${WORK_DIR}/pkg-config/restore_only")
run("building the pkg-config consumer" "${CXX}" -std=c++17 -Wall -Wextra -Werror ${flags}
  -Wl,--as-needed "${CMAKE_CURRENT_LIST_DIR}/restore_only.cpp" ${cflags} ${libs}
  "-Wl,-rpath,${libdir}" -o "${program}")
expect_restores("${program}" "pkg-config")
