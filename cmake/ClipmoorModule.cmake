# Helpers that give every module the same shape:
#   <Module>/include/<Module>/*.h  public headers (the only ones other modules include)
#   <Module>/src/**.cpp            implementation
#   <Module>/tests/*.cpp           unit tests      -> <Module>Tests, labels: <Module>, unit; run in shards
#                                  (<Module>Tests.2of5: every fifth test, in one process)
#   <Module>/tests/<folder>/*.cpp  unit tests too, for each folder named in <Module>_TEST_FOLDERS (a large
#                                  module's tests grouped like its sources)
#   <Module>/tests/slow/*.cpp      slow tests      -> <Module>SLOWTests, label: slow
#                                  Their exhaustive matrices (every preset at full length, every codec
#                                  at every rate) are instantiated with the prefix Full/ and get the
#                                  label full instead: only `scripts/test.sh --full` runs them (CI keeps
#                                  a sample of each), and the sanitizer trees leave them out.
#   <Module>/tests/x11/*.cpp       desktop tests   -> <Module>X11Tests, label: x11, each run inside
#                                  tests/x11/x11-session.sh
#   <Module>/bench/*.cpp           benchmarks      -> <Module>Bench (not a test)
#   <Module>/fuzz/<name>.cpp       libFuzzer target; fuzz/corpus/<name>/ replays as a test under g++
#
# Which passes see a module's tests:
#   CLIPMOOR_CORE_MODULES      label "core"
#   CLIPMOOR_THREADED_MODULES  label "threaded"; the only tests a CLIPMOOR_TSAN tree builds. A module
#                              that starts threads of its own joins this list; its tests that start
#                              none are named in <Module>_TSAN_LEFT_OUT_TESTS (below).
set(CLIPMOOR_CORE_MODULES DemoCore Identity IPC Soundtrack MediaIO FlowEngine)
set(CLIPMOOR_THREADED_MODULES DemoCore IPC Updater MCPServer AppFeature SimDriver ExportKit FlowEngine Recorder)
include(GoogleTest)
# Every test program of the tree, the fuzz replays included (the sanitizer passes build only these and
# what they need).
add_custom_target(ClipmoorTestPrograms)

add_library(clipmoor_options INTERFACE)
target_compile_options(clipmoor_options INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(CLIPMOOR_WERROR)
  target_compile_options(clipmoor_options INTERFACE -Werror)
endif()
# GCC's maybe-uninitialized analysis gives false alarms on instrumented code (std::variant moves under
# ASan at -O1); the plain build keeps the warning as an error.
if(CLIPMOOR_SANITIZE OR CLIPMOOR_TSAN)
  target_compile_options(clipmoor_options INTERFACE -Wno-maybe-uninitialized)
endif()
if(CLIPMOOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CLIPMOOR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(CLIPMOOR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

set(CLIPMOOR_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in"
               "${CLIPMOOR_GENERATED_DIR}/BuildSettings/BuildSettings.h" @ONLY)
add_library(clipmoor_build_settings INTERFACE)
target_include_directories(clipmoor_build_settings INTERFACE "${CLIPMOOR_GENERATED_DIR}")

# Unity builds: a module's library and each of its test programs compile their files in batches of
# CLIPMOOR_UNITY_BATCH_SIZE, one translation unit per batch, so the shared headers (the standard library,
# gtest, JSON, ffmpeg) are parsed and their templates instantiated once per batch instead of once per
# file. On two cores this roughly halves a cold build. The batch files include their sources by paths
# relative to themselves, so ccache (CCACHE_BASEDIR) still serves a clean clone in another folder.
# Files of one batch share a translation unit: file-local helpers (anonymous namespace, static) of the
# same name in two files of one target clash; give them names of their own (or share one definition).
#   -DCLIPMOOR_UNITY=OFF                  every file on its own (a developer's quick rebuild of one file)
#   CLIPMOOR_UNITY_LEFT_OUT_MODULES       modules compiled file by file, their tests too
option(CLIPMOOR_UNITY "Compile each module's library and test programs in batches of files" ON)
set(CLIPMOOR_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")
# Empty now: every module compiles in batches. A module being rewritten may stay out for a while.
set(CLIPMOOR_UNITY_LEFT_OUT_MODULES)

# clipmoor_unity_sources(MODULE TARGET OUT_VAR SOURCES...): the files TARGET compiles, as batches.
function(clipmoor_unity_sources MODULE TARGET OUT)
  set(sources ${ARGN})
  list(LENGTH sources count)
  if(NOT CLIPMOOR_UNITY OR MODULE IN_LIST CLIPMOOR_UNITY_LEFT_OUT_MODULES OR count LESS 3)
    set(${OUT} ${sources} PARENT_SCOPE)
    return()
  endif()
  # Batches of nearly equal size, in the globbed (folder) order.
  math(EXPR batches "(${count} + ${CLIPMOOR_UNITY_BATCH_SIZE} - 1) / ${CLIPMOOR_UNITY_BATCH_SIZE}")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/unity/${TARGET}")
  set(outputs "")
  foreach(batch RANGE 1 ${batches})
    set(content_${batch} "// Generated by CMake: one unity batch of ${TARGET}.\n")
  endforeach()
  set(index 0)
  foreach(source IN LISTS sources)
    math(EXPR batch "${index} * ${batches} / ${count} + 1")
    file(RELATIVE_PATH relative "${dir}" "${source}")
    string(APPEND content_${batch} "#include \"${relative}\"\n")
    math(EXPR index "${index} + 1")
  endforeach()
  foreach(batch RANGE 1 ${batches})
    # Written only when the list changes, so a re-configure rebuilds nothing.
    file(CONFIGURE OUTPUT "${dir}/${TARGET}_${batch}.cpp" CONTENT "${content_${batch}}")
    list(APPEND outputs "${dir}/${TARGET}_${batch}.cpp")
  endforeach()
  # GCC warns of a class whose member has a file-local type unless the class is in the main file; a
  # batch's sources are no longer that, yet each is still compiled exactly once.
  set_source_files_properties(${outputs} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  # Qt's moc finds a QObject's header beside its .cpp file among the target's sources; the batches hide
  # that pairing, so the headers beside the sources join the target (moc reads them, nothing compiles them).
  if(CMAKE_AUTOMOC)
    foreach(source IN LISTS sources)
      get_filename_component(folder "${source}" DIRECTORY)
      get_filename_component(base "${source}" NAME_WE)
      if(EXISTS "${folder}/${base}.h")
        list(APPEND outputs "${folder}/${base}.h")
      endif()
    endforeach()
  endif()
  set(${OUT} ${outputs} PARENT_SCOPE)
endfunction()

# clipmoor_module(NAME [DEPS public deps...] [PRIVATE_DEPS private deps...])
function(clipmoor_module NAME)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  if(sources)
    clipmoor_unity_sources(${NAME} ${NAME} sources ${sources})
    add_library(${NAME} STATIC ${sources})
    target_include_directories(${NAME} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                       PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${NAME} PUBLIC ${M_DEPS} PRIVATE clipmoor_options ${M_PRIVATE_DEPS})
  else()
    # A module of interfaces only.
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${NAME} INTERFACE ${M_DEPS})
  endif()
  clipmoor_module_tests(${NAME})
  clipmoor_module_bench(${NAME})
  clipmoor_module_fuzz(${NAME})
endfunction()

function(clipmoor_test_executable TARGET SOURCES LIBS KIND)
  # A module's folder carries its name.
  get_filename_component(module "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  list(LENGTH SOURCES source_count)
  clipmoor_unity_sources(${module} ${TARGET} SOURCES ${SOURCES})
  add_executable(${TARGET} ${SOURCES})
  add_dependencies(ClipmoorTestPrograms ${TARGET})
  target_link_libraries(${TARGET} PRIVATE ${LIBS} clipmoor_options clipmoor_test_support GTest::gmock GTest::gtest_main)
  # Test programs are mostly gtest's macros and glue: at -O1 they compile in about 40% less time than
  # at -O2 and run as fast, since the code under test comes optimised from the module's library.
  target_compile_options(${TARGET} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  target_include_directories(${TARGET} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  clipmoor_program_paths(${TARGET})
  if(KIND STREQUAL "x11")
    # Each test process gets a virtual desktop session of its own (Xvfb, openbox, D-Bus).
    set_property(TARGET ${TARGET} PROPERTY CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tests/x11/x11-session.sh")
  endif()
  # One label per executable (its kind); the module's own labels come from the directory. Tests left
  # out of this tree are not discovered (a gtest filter of negative patterns). Parameter values stay out
  # of the test names: a struct's printed bytes change at every discovery, and ctest's cost file, which
  # starts the longest tests first, keys on the names.
  set(left_out "")
  if(KIND STREQUAL "slow")
    list(APPEND left_out "Full/*")
    if(NOT CLIPMOOR_SANITIZE AND NOT CLIPMOOR_TSAN)
      # The exhaustive matrices get the label full; the sanitizers would take the same uninstrumented
      # encoders through the same code paths as the samples that CI keeps, so their trees leave them out.
      gtest_discover_tests(${TARGET} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "Full/*" PROPERTIES LABELS full)
    endif()
  endif()
  if(CLIPMOOR_SANITIZE OR CLIPMOOR_TSAN)
    list(APPEND left_out ${CLIPMOOR_SANITIZER_LEFT_OUT_TESTS})
  endif()
  if(CLIPMOOR_TSAN)
    list(APPEND left_out ${CLIPMOOR_TSAN_LEFT_OUT_TESTS})
  endif()
  if(CLIPMOOR_SANITIZE OR CLIPMOOR_TSAN OR KIND STREQUAL "unit")
    # A process per test costs more than most unit tests take (about 0.2 s of CPU to start a test
    # program, about a second under the sanitizers with their leak check), so unit programs, and every
    # program of the sanitizer trees, run their tests in shards, one process each. The slow, desktop
    # and interface tests keep a process (and a desktop session) per test.
    clipmoor_sharded_tests(${TARGET} ${KIND} ${source_count} "${left_out}")
  elseif(left_out)
    list(JOIN left_out ":" filter)
    gtest_discover_tests(${TARGET} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "-${filter}" PROPERTIES LABELS ${KIND})
  else()
    gtest_discover_tests(${TARGET} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS ${KIND})
  endif()
endfunction()

# clipmoor_sharded_tests(TARGET KIND SOURCE_COUNT LEFT_OUT): TARGET's tests as ctest tests
# TARGET.1of<N>... that each run one gtest shard (a share of the tests, dealt out in turn) in one process,
# the gtest patterns LEFT_OUT left out. One shard per four source files keeps a shard to about a minute
# under ASan, so two cores stay busy until the end. To run one test, run the program with --gtest_filter.
function(clipmoor_sharded_tests TARGET KIND SOURCE_COUNT LEFT_OUT)
  math(EXPR shards "(${SOURCE_COUNT} + 3) / 4")
  set(arguments "")
  if(LEFT_OUT)
    list(JOIN LEFT_OUT ":" filter)
    set(arguments "--gtest_filter=-${filter}")
  endif()
  foreach(index RANGE 1 ${shards})
    math(EXPR shard "${index} - 1")
    add_test(NAME ${TARGET}.${index}of${shards} COMMAND ${TARGET} ${arguments})
    set_tests_properties(${TARGET}.${index}of${shards} PROPERTIES LABELS ${KIND}
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# Absolute paths (the checkout, the build tree, helper programs) reach test programs and benchmarks at
# run time, from "<program>.buildpaths" beside the program (TestSupport/ProgramPaths.h), never through the
# compiled text: a clean clone in another folder then compiles to the same text and hits ccache. The
# generated "TestSupport/BuildPaths.h" holds only the names, each a macro that reads its path:
#   CLIPMOOR_SOURCE_DIR, CLIPMOOR_BINARY_DIR  for every program; more through clipmoor_test_paths.
function(clipmoor_program_paths TARGET)
  set(header "${CMAKE_CURRENT_BINARY_DIR}/${TARGET}.pathnames")
  target_include_directories(${TARGET} PRIVATE "${header}")
  target_link_libraries(${TARGET} PRIVATE clipmoor_test_support)
  set_property(TARGET ${TARGET} PROPERTY CLIPMOOR_PATH_NAMES CLIPMOOR_SOURCE_DIR CLIPMOOR_BINARY_DIR)
  set_property(TARGET ${TARGET} PROPERTY CLIPMOOR_PATH_LINES
               "CLIPMOOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "CLIPMOOR_BINARY_DIR=${CMAKE_BINARY_DIR}")
  # The names are known once every CMakeLists.txt has added its own. (A deferred call reads variables
  # when it runs, so the arguments are written in now.)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
                                          CALL clipmoor_write_path_names [[${TARGET}]] [[${header}]])")
  file(GENERATE OUTPUT "$<TARGET_FILE:${TARGET}>.buildpaths"
       CONTENT "$<JOIN:$<TARGET_GENEX_EVAL:${TARGET},$<TARGET_PROPERTY:${TARGET},CLIPMOOR_PATH_LINES>>,\n>\n")
endfunction()

function(clipmoor_write_path_names TARGET HEADER)
  get_property(names TARGET ${TARGET} PROPERTY CLIPMOOR_PATH_NAMES)
  set(content "#pragma once\n// Generated by CMake: the paths this program reads from <program>.buildpaths at run time.\n")
  string(APPEND content "#include \"TestSupport/ProgramPaths.h\"\n\n")
  foreach(name IN LISTS names)
    string(APPEND content "#define ${name} ::clipmoor::testing::programPath(\"${name}\")\n")
  endforeach()
  # Written only when it changes, so a re-configure rebuilds nothing.
  file(CONFIGURE OUTPUT "${HEADER}/TestSupport/BuildPaths.h" CONTENT "${content}")
endfunction()

# clipmoor_test_paths(TARGET NAME PATH [NAME PATH...]): more paths (generator expressions allowed) for
# the program's "TestSupport/BuildPaths.h", each a macro whose value is a const char*.
function(clipmoor_test_paths TARGET)
  while(ARGN)
    list(POP_FRONT ARGN name value)
    set_property(TARGET ${TARGET} APPEND PROPERTY CLIPMOOR_PATH_NAMES ${name})
    set_property(TARGET ${TARGET} APPEND PROPERTY CLIPMOOR_PATH_LINES "${name}=${value}")
  endwhile()
endfunction()

# Extra libraries a module's tests need: set <Module>_TEST_DEPS before clipmoor_module().
# Tests whose time goes to outside programs and uninstrumented libraries (ffmpeg's encoders, ffprobe,
# gifsicle, Tesseract) while the unit tests take the same paths through our code: set
# <Module>_SANITIZER_LEFT_OUT_TESTS to their gtest patterns; neither sanitizer tree runs them (the plain
# tree does).
# A threaded module's tests that start no threads of our own (they run once, under ASan), or that
# ThreadSanitizer cannot run (threads started in a forked child): set <Module>_TSAN_LEFT_OUT_TESTS to their
# gtest patterns before clipmoor_module(); the ThreadSanitizer tree leaves them out.
function(clipmoor_module_tests NAME)
  set(CLIPMOOR_TSAN_LEFT_OUT_TESTS ${${NAME}_TSAN_LEFT_OUT_TESTS})
  set(CLIPMOOR_SANITIZER_LEFT_OUT_TESTS ${${NAME}_SANITIZER_LEFT_OUT_TESTS})
  # Every test of the module carries its name, and the labels of the passes it belongs to.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${NAME})
  if(NAME IN_LIST CLIPMOOR_CORE_MODULES)
    set_property(DIRECTORY APPEND PROPERTY LABELS core)
  endif()
  if(NAME IN_LIST CLIPMOOR_THREADED_MODULES)
    set_property(DIRECTORY APPEND PROPERTY LABELS threaded)
  elseif(CLIPMOOR_TSAN)
    return()
  endif()
  file(GLOB unit CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  foreach(folder IN LISTS ${NAME}_TEST_FOLDERS)
    file(GLOB grouped CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/${folder}/*.cpp")
    list(APPEND unit ${grouped})
  endforeach()
  if(unit)
    clipmoor_test_executable(${NAME}Tests "${unit}" "${NAME};${${NAME}_TEST_DEPS}" unit)
  endif()
  set(kinds slow x11 ui)
  if(CLIPMOOR_NO_QT)
    # The desktop tests film the Qt fixture app, which a tree without Qt does not build.
    list(REMOVE_ITEM kinds x11 ui)
  endif()
  foreach(kind IN LISTS kinds)
    file(GLOB extra CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/${kind}/*.cpp")
    if(extra)
      string(TOUPPER ${kind} upper)
      clipmoor_test_executable(${NAME}${upper}Tests "${extra}" "${NAME};${${NAME}_TEST_DEPS}" ${kind})
    endif()
  endforeach()
endfunction()

function(clipmoor_module_bench NAME)
  file(GLOB benches CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp")
  if(benches AND CLIPMOOR_BENCH)
    find_package(benchmark REQUIRED)
    add_executable(${NAME}Bench ${benches})
    target_link_libraries(${NAME}Bench PRIVATE ${NAME} ${${NAME}_BENCH_DEPS} clipmoor_options benchmark::benchmark_main)
    clipmoor_program_paths(${NAME}Bench)
  endif()
endfunction()

# Each fuzz/<name>.cpp defines LLVMFuzzerTestOneInput. With clang and CLIPMOOR_FUZZ it becomes a
# libFuzzer binary; otherwise it is linked with a replay main and its saved inputs run as a test.
function(clipmoor_module_fuzz NAME)
  if(CLIPMOOR_TSAN)
    return()  # single-threaded parsers: the ASan pass replays their inputs
  endif()
  file(GLOB targets CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp")
  foreach(source IN LISTS targets)
    get_filename_component(fuzzer ${source} NAME_WE)
    set(exe ${NAME}_fuzz_${fuzzer})
    if(CLIPMOOR_FUZZ)
      add_executable(${exe} ${source})
      target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(${exe} ${source} "${CLIPMOOR_FUZZ_REPLAY_MAIN}")
      add_dependencies(ClipmoorTestPrograms ${exe})
    endif()
    target_link_libraries(${exe} PRIVATE ${NAME} clipmoor_options)
    set(corpus "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${fuzzer}")
    if(NOT CLIPMOOR_FUZZ AND EXISTS "${corpus}")
      add_test(NAME ${NAME}.fuzz.${fuzzer} COMMAND ${exe} "${corpus}")
      set_tests_properties(${NAME}.fuzz.${fuzzer} PROPERTIES LABELS fuzz)
    endif()
  endforeach()
endfunction()

set(CLIPMOOR_FUZZ_REPLAY_MAIN "${CMAKE_CURRENT_LIST_DIR}/FuzzReplayMain.cpp")
