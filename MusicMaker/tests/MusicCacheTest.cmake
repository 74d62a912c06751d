# The built-in music's cache (cmake/MusicCache.cmake), driven with two stand-in makers of different
# code: a maker already seen is copied, not run; a changed maker runs again; the outputs are always
# the ones the current maker would write.
#   cmake -DSCRIPT=... -DMAKER_A=... -DMAKER_B=... -DWORK=... -P MusicCacheTest.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
set(runs "${WORK}/runs.txt")
set(ENV{FAKE_MAKER_RUNS} "${runs}")
find_program(strip NAMES strip REQUIRED)

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: got [${actual}], expected [${expected}]")
  endif()
endfunction()

# make(MAKER TREE): one build tree's music step.
function(make maker tree)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DMAKER=${maker}" "-DHEADER=${WORK}/${tree}/MusicFiles.h"
                          "-DFOLDER=${WORK}/${tree}/Music" "-DSTAMP=${WORK}/${tree}/made.stamp"
                          "-DCACHE=${WORK}/cache" "-DSTRIP=${strip}" -P "${SCRIPT}"
                  RESULT_VARIABLE status)
  expect("status of the music step" "${status}" "0")
endfunction()

function(expect_tree tree track runs_so_far)
  file(GLOB files RELATIVE "${WORK}/${tree}/Music" "${WORK}/${tree}/Music/*")
  expect("${tree}'s tracks" "${files}" "${track}")
  file(READ "${WORK}/${tree}/MusicFiles.h" table)
  expect("${tree}'s table" "${table}" "// table: ${track}\n")
  file(READ "${WORK}/${tree}/made.stamp" stamp)
  expect("${tree}'s stamp" "${stamp}" "${track}\n")
  file(STRINGS "${runs}" made)
  expect("makers run so far" "${made}" "${runs_so_far}")
endfunction()

make("${MAKER_A}" one)
expect_tree(one a.m4a "a.m4a")
# Another tree (a clean clone) with the same maker copies; a stale track of its own goes.
file(WRITE "${WORK}/two/Music/stale.m4a" "old")
make("${MAKER_A}" two)
expect_tree(two a.m4a "a.m4a")
# A changed maker makes its music again, and both entries stay.
make("${MAKER_B}" two)
expect_tree(two b.m4a "a.m4a;b.m4a")
make("${MAKER_A}" two)
expect_tree(two a.m4a "a.m4a;b.m4a")
# Without a cache the maker always runs.
execute_process(COMMAND "${CMAKE_COMMAND}" "-DMAKER=${MAKER_A}" "-DHEADER=${WORK}/three/MusicFiles.h"
                        "-DFOLDER=${WORK}/three/Music" "-DSTAMP=${WORK}/three/made.stamp" "-DCACHE="
                        -P "${SCRIPT}" RESULT_VARIABLE status)
expect("status without a cache" "${status}" "0")
expect_tree(three a.m4a "a.m4a;b.m4a;a.m4a")
file(REMOVE_RECURSE "${WORK}")
