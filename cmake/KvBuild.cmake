# Build rules shared by every folder: compiler flags, the per-folder object libraries
# that make up kalvenor_base and kalvenor_gui, programs, tests and benchmarks.
include_guard(GLOBAL)

# Geometry results must be bit-identical between scalar and vector code, so the compiler
# may never fuse a multiply and an add behind our back (GCC does so by default).
set(KV_COMMON_COMPILE_OPTIONS -ffp-contract=off -Wall -Wextra)
# The code starts threads throughout, and the toolkit's compile flags ask for -pthread anyway; one
# set of flags for every target lets them all share the same precompiled headers.
list(APPEND KV_COMMON_COMPILE_OPTIONS -pthread)

if(KV_FUZZ)
  # Fuzzing needs coverage feedback from the library code, not only from the fuzz targets.
  list(APPEND KV_COMMON_COMPILE_OPTIONS -fsanitize=fuzzer-no-link,address,undefined)
  set(KV_SANITIZE_LINK_OPTIONS -fsanitize=address,undefined)
elseif(KV_SANITIZE)
  # Line tables are all a sanitizer report needs; full debug information made each sanitized
  # compile about a third slower and gave the linker gigabytes to copy.
  list(APPEND KV_COMMON_COMPILE_OPTIONS -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer -g1)
  # Position-dependent programs: as position-independent ones, each sanitized test program carried
  # about a hundred megabytes of load-time relocations for the sanitizers' check data, seven
  # gigabytes over the whole test build.
  set(KV_SANITIZE_LINK_OPTIONS -fsanitize=address,undefined -no-pie)
endif()

# A faster linker where the machine has one: linking the sanitized test programs takes much of a
# test build's time with the default linker.
option(KV_FAST_LINKER "Link with lld when it is installed" ON)
if(KV_FAST_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld KV_HAVE_LLD)
  if(KV_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# The standard headers most files include, compiled once per build tree instead of in every file;
# the test programs add GoogleTest. scripts/bench.sh builds without them
# (-DKV_PRECOMPILE_HEADERS=OFF), which checks that every file still includes what it uses.
option(KV_PRECOMPILE_HEADERS "Precompile the common standard and GoogleTest headers" ON)
set(KV_PRECOMPILED_STD_HEADERS
    <algorithm> <array> <charconv> <chrono> <cmath> <cstddef> <cstdint> <cstring> <filesystem>
    <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <span> <stdexcept> <string>
    <string_view> <system_error> <unordered_map> <unordered_set> <utility> <variant> <vector>)

# ccache serves files built with a precompiled header only when told that the header's macros and
# time stamps may be ignored.
if(KV_PRECOMPILE_HEADERS)
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "ccache$")
      set(CMAKE_${lang}_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros
                                          ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
endif()

# kv_precompiled_headers(<name> HEADERS ...): a target that only builds precompiled headers for
# others to reuse with kv_reuse_precompiled_headers.
function(kv_precompiled_headers name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBRARIES" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled_headers.cpp)
  kv_apply_common_options(${name})
  if(ARG_LIBRARIES)
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  endif()
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

function(kv_reuse_precompiled_headers target owner)
  if(KV_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()

# Unity builds: a folder's or a test program's sources compile in batches, one compiler run per
# batch, so the headers they share are read, and their inline code instrumented, once per batch
# instead of once per file. Names local to a source file must therefore differ from those of the
# other files of its folder or program. Off, every file compiles on its own (which checks that each
# one includes what it uses).
option(KV_UNITY_BUILD "Compile each folder's and test program's sources in batches" ON)
# Sixteen rather than eight: on two cores a sanitized test build took about 30 % less compile time,
# at under a gigabyte of compiler memory for the largest batch.
set(KV_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per compiler run in a unity build")

function(kv_apply_common_options target)
  target_compile_options(${target} PRIVATE ${KV_COMMON_COMPILE_OPTIONS})
  if(KV_SANITIZE_LINK_OPTIONS)
    target_link_options(${target} PRIVATE ${KV_SANITIZE_LINK_OPTIONS})
  endif()
endfunction()

if(KV_PRECOMPILE_HEADERS)
  kv_precompiled_headers(kv_precompiled_std HEADERS ${KV_PRECOMPILED_STD_HEADERS})
endif()

# kv_folder_library(<name> [GUI] SOURCES ... [USES ...] [LIBRARIES ...])
# The library of one source folder, declared in the folder's own CMakeLists.txt and named after it:
# the files of the folder and of its sub-folders that declare no library of their own. USES names
# the libraries whose headers its files include; scripts/check_layering.py holds every include to
# them and what they use in turn. LIBRARIES names the outside packages it calls. Headless libraries
# go into kalvenor_base, those that need the window toolkit (GUI) into kalvenor_gui.
function(kv_folder_library name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;USES;LIBRARIES" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  kv_apply_common_options(${name})
  kv_reuse_precompiled_headers(${name} kv_precompiled_std)
  if(KV_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KV_UNITY_BATCH_SIZE})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_USES OR ARG_LIBRARIES)
    target_link_libraries(${name} PUBLIC ${ARG_USES} ${ARG_LIBRARIES})
  endif()
  set_target_properties(${name} PROPERTIES KV_USES "${ARG_USES}" KV_GUI ${ARG_GUI})
  set_property(GLOBAL APPEND PROPERTY KV_FOLDER_LIBRARIES ${name})
  if(ARG_GUI)
    set_property(GLOBAL APPEND PROPERTY KV_GUI_OBJECT_LIBRARIES ${name})
  else()
    set_property(GLOBAL APPEND PROPERTY KV_BASE_OBJECT_LIBRARIES ${name})
  endif()
endfunction()

# Once every folder is added: each use names a folder library, and no headless library uses one
# that needs the window toolkit, since its uses reach every program that links kalvenor_base. CMake
# itself refuses uses that form a cycle.
function(kv_check_folder_library_uses)
  get_property(libraries GLOBAL PROPERTY KV_FOLDER_LIBRARIES)
  foreach(library IN LISTS libraries)
    get_target_property(uses ${library} KV_USES)
    get_target_property(gui ${library} KV_GUI)
    foreach(use IN LISTS uses)
      if(NOT use IN_LIST libraries)
        message(FATAL_ERROR "${library} uses ${use}, which no folder declares with kv_folder_library")
      endif()
      get_target_property(useGui ${use} KV_GUI)
      if(useGui AND NOT gui)
        message(FATAL_ERROR "${library} is headless but uses ${use}, which needs the window toolkit")
      endif()
    endforeach()
  endforeach()
endfunction()

# kv_program(<name> [GUI] SOURCES ...): one of the four programs.
function(kv_program name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kv_apply_common_options(${name})
  kv_reuse_precompiled_headers(${name} kv_precompiled_std)
  # Programs sit together in bin/, where they find each other and their data folders.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE kalvenor_gui)
  else()
    target_link_libraries(${name} PRIVATE kalvenor_base)
  endif()
endfunction()

# kv_test(<name> [GUI] SOURCES ... [LIBRARIES ...]): a GoogleTest program. CTest runs it whole, in
# one process, so its cases must not depend on the order or the process they run in
# (scripts/shuffle_tests.sh runs every program labelled gtest in shuffled orders). Only failures are printed, each
# with its case's name.
function(kv_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kv_apply_common_options(${name})
  kv_reuse_precompiled_headers(${name} kv_precompiled_test)
  if(KV_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KV_UNITY_BATCH_SIZE})
  endif()
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE kalvenor_gui)
  else()
    target_link_libraries(${name} PRIVATE kalvenor_base)
  endif()
  target_link_libraries(${name} PRIVATE kv_test_support GTest::gtest GTest::gmock kv_test_main
                                        ${ARG_LIBRARIES})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  # The toolkit, font and drawing libraries keep caches until the process ends; LeakSanitizer is
  # told which, so it still reports every leak of ours. It does not list the suppressions it used:
  # the programs a test starts would end their output with that list.
  # Without timings from an earlier run, CTest starts the programs with the most sources first, so
  # that a long one does not start last. A program whose cases skipped for a missing peer
  # (tests/support/missing_peer.h) ends with code 77: CTest shows it skipped.
  list(LENGTH ARG_SOURCES sourceCount)
  set_tests_properties(${name} PROPERTIES
    LABELS gtest
    SKIP_RETURN_CODE 77
    COST ${sourceCount}
    TIMEOUT 900
    ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan_suppressions.txt:print_suppressions=0")
endfunction()

# kv_bench(<name> SOURCES ...): a Google Benchmark program.
function(kv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kv_apply_common_options(${name})
  kv_reuse_precompiled_headers(${name} kv_precompiled_std)
  target_link_libraries(${name} PRIVATE kalvenor_base benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY KV_BENCHMARKS ${name})
endfunction()

# kv_fuzz(<name> SOURCES ... [LIBRARIES ...] [DEFINITIONS ...]): a libFuzzer target for one reader
# of outside input. With KV_FUZZ it is its own fuzzing program. Otherwise its sources join one
# replay program shared by every target, with the entry point renamed per target, and CTest replays
# the kept inputs of corpus/<name> through it: one sanitized link instead of one per target.
function(kv_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;DEFINITIONS" ${ARGN})
  if(KV_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${KV_COMMON_COMPILE_OPTIONS} -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE kalvenor_base ${ARG_LIBRARIES})
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
    return()
  endif()
  if(NOT TARGET kv_fuzz_replay)
    add_executable(kv_fuzz_replay ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    kv_apply_common_options(kv_fuzz_replay)
    kv_reuse_precompiled_headers(kv_fuzz_replay kv_precompiled_std)
    target_include_directories(kv_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(kv_fuzz_replay PRIVATE kalvenor_base)
  endif()
  set(registration ${CMAKE_CURRENT_BINARY_DIR}/replay_entries/${name}.cpp)
  file(CONFIGURE OUTPUT ${registration} @ONLY
       CONTENT "#include \"tests/fuzz/replay_registry.h\"\n\n\
extern \"C\" int kv_fuzz_entry_@name@(const std::uint8_t* data, std::size_t size);\n\n\
static const kv::fuzz::ReplayEntry kEntry{\"@name@\", &kv_fuzz_entry_@name@};\n")
  set_property(SOURCE ${ARG_SOURCES} APPEND PROPERTY COMPILE_DEFINITIONS
               LLVMFuzzerTestOneInput=kv_fuzz_entry_${name} ${ARG_DEFINITIONS})
  target_sources(kv_fuzz_replay PRIVATE ${ARG_SOURCES} ${registration})
  if(ARG_LIBRARIES)
    target_link_libraries(kv_fuzz_replay PRIVATE ${ARG_LIBRARIES})
  endif()
  add_test(NAME fuzz_replay.${name}
           COMMAND kv_fuzz_replay ${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
endfunction()
