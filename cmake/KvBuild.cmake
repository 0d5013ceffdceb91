# Build rules shared by every folder: compiler flags, the per-folder object libraries
# that make up kalvenor_base and kalvenor_gui, programs, tests and benchmarks.
include_guard(GLOBAL)

# Geometry results must be bit-identical between scalar and vector code, so the compiler
# may never fuse a multiply and an add behind our back (GCC does so by default).
set(KV_COMMON_COMPILE_OPTIONS -ffp-contract=off -Wall -Wextra)

if(KV_FUZZ)
  # Fuzzing needs coverage feedback from the library code, not only from the fuzz targets.
  list(APPEND KV_COMMON_COMPILE_OPTIONS -fsanitize=fuzzer-no-link,address,undefined)
  set(KV_SANITIZE_LINK_OPTIONS -fsanitize=address,undefined)
elseif(KV_SANITIZE)
  list(APPEND KV_COMMON_COMPILE_OPTIONS -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer)
  set(KV_SANITIZE_LINK_OPTIONS -fsanitize=address,undefined)
endif()

function(kv_apply_common_options target)
  target_compile_options(${target} PRIVATE ${KV_COMMON_COMPILE_OPTIONS})
  if(KV_SANITIZE_LINK_OPTIONS)
    target_link_options(${target} PRIVATE ${KV_SANITIZE_LINK_OPTIONS})
  endif()
endfunction()

# kv_folder_library(<name> [GUI] SOURCES ... [LIBRARIES ...])
# One object library per source folder. Headless folders go into kalvenor_base, folders
# that need the window toolkit into kalvenor_gui.
function(kv_folder_library name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  kv_apply_common_options(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_LIBRARIES)
    target_link_libraries(${name} PUBLIC ${ARG_LIBRARIES})
  endif()
  if(ARG_GUI)
    set_property(GLOBAL APPEND PROPERTY KV_GUI_OBJECT_LIBRARIES ${name})
  else()
    set_property(GLOBAL APPEND PROPERTY KV_BASE_OBJECT_LIBRARIES ${name})
  endif()
endfunction()

# kv_program(<name> [GUI] SOURCES ...): one of the four programs.
function(kv_program name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kv_apply_common_options(${name})
  # Programs sit together in bin/, where they find each other and their data folders.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE kalvenor_gui)
  else()
    target_link_libraries(${name} PRIVATE kalvenor_base)
  endif()
endfunction()

# kv_test(<name> [GUI] SOURCES ...): a GoogleTest executable whose cases CTest runs one by one.
function(kv_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kv_apply_common_options(${name})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE kalvenor_gui)
  else()
    target_link_libraries(${name} PRIVATE kalvenor_base)
  endif()
  target_link_libraries(${name} PRIVATE kv_test_support GTest::gtest GTest::gmock GTest::gtest_main
                                        ${ARG_LIBRARIES})
  # The toolkit, font and drawing libraries keep caches until the process ends; LeakSanitizer is
  # told which, so it still reports every leak of ours.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan_suppressions.txt")
endfunction()

# kv_bench(<name> SOURCES ...): a Google Benchmark program.
function(kv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kv_apply_common_options(${name})
  target_link_libraries(${name} PRIVATE kalvenor_base benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY KV_BENCHMARKS ${name})
endfunction()

# kv_fuzz(<name> SOURCES ... [LIBRARIES ...]): a libFuzzer target (clang only, -DKV_FUZZ=ON). In
# a test build the same entry point is linked to a replay driver instead, and CTest feeds it every
# input kept in tests/fuzz/corpus/<name>/, seeds and past findings alike.
function(kv_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  if(KV_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${KV_COMMON_COMPILE_OPTIONS} -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE kalvenor_base ${ARG_LIBRARIES})
  else()
    add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    kv_apply_common_options(${name}_replay)
    target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_replay PRIVATE kalvenor_base ${ARG_LIBRARIES})
    add_test(NAME fuzz_replay.${name}
             COMMAND ${name}_replay ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  endif()
endfunction()
