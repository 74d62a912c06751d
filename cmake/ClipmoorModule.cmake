# Helpers that give every module the same shape:
#   <Module>/include/<Module>/*.h  public headers (the only ones other modules include)
#   <Module>/src/**.cpp            implementation
#   <Module>/tests/*.cpp           unit tests      -> <Module>Tests, labels: <Module>, unit
#   <Module>/tests/slow/*.cpp      slow tests      -> <Module>SlowTests, label: slow
#   <Module>/bench/*.cpp           benchmarks      -> <Module>Bench (not a test)
#   <Module>/fuzz/<name>.cpp       libFuzzer target; fuzz/corpus/<name>/ replays as a test under g++
include(GoogleTest)

add_library(clipmoor_options INTERFACE)
target_compile_options(clipmoor_options INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(CLIPMOOR_WERROR)
  target_compile_options(clipmoor_options INTERFACE -Werror)
endif()
if(CLIPMOOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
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

# clipmoor_module(NAME [DEPS public deps...] [PRIVATE_DEPS private deps...])
function(clipmoor_module NAME)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  if(sources)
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
  add_executable(${TARGET} ${SOURCES})
  target_link_libraries(${TARGET} PRIVATE ${LIBS} clipmoor_options clipmoor_test_support GTest::gmock GTest::gtest_main)
  target_include_directories(${TARGET} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_compile_definitions(${TARGET} PRIVATE
    CLIPMOOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" CLIPMOOR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # One label per executable (its kind); the module's own labels come from the directory.
  gtest_discover_tests(${TARGET} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${KIND})
endfunction()

# Extra libraries a module's tests need: set <Module>_TEST_DEPS before clipmoor_module().
function(clipmoor_module_tests NAME)
  # Every test of the module carries its name, and "core" for the core libraries.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${NAME})
  if(NAME IN_LIST CLIPMOOR_CORE_MODULES)
    set_property(DIRECTORY APPEND PROPERTY LABELS core)
  endif()
  file(GLOB unit CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(unit)
    clipmoor_test_executable(${NAME}Tests "${unit}" "${NAME};${${NAME}_TEST_DEPS}" unit)
  endif()
  foreach(kind slow x11 ui)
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
  endif()
endfunction()

# Each fuzz/<name>.cpp defines LLVMFuzzerTestOneInput. With clang and CLIPMOOR_FUZZ it becomes a
# libFuzzer binary; otherwise it is linked with a replay main and its saved inputs run as a test.
function(clipmoor_module_fuzz NAME)
  file(GLOB targets CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp")
  foreach(source IN LISTS targets)
    get_filename_component(fuzzer ${source} NAME_WE)
    set(exe ${NAME}_fuzz_${fuzzer})
    if(CLIPMOOR_FUZZ)
      add_executable(${exe} ${source})
      target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(${exe} ${source} "${CLIPMOOR_FUZZ_REPLAY_MAIN}")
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
set(CLIPMOOR_CORE_MODULES DemoCore Identity IPC Soundtrack FlowEngine)
