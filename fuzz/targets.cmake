# The fuzz targets: fuzz_<name>.cpp with its seed corpus in corpus/<name>/. fuzz/run.sh and
# fuzz/coverage.sh read this list.
set(ZAF_FUZZ_TARGETS directory lzw sfx pack roundtrip)

# The in-process support code every target links. Scratch directories go under the build
# directory when no other place on disk can be had.
if(NOT TARGET zaf_fuzz_support)
  add_library(zaf_fuzz_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/fuzz_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/quiet_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scratch_dir.cpp)
  target_include_directories(zaf_fuzz_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(zaf_fuzz_support PRIVATE ZAF_FUZZ_BUILD_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(zaf_fuzz_support PUBLIC zaf_core zaf_testkit_base)
endif()

# Adds what target fuzz_<name> or replay_<name> needs beyond the support library: the pack
# and roundtrip targets run the tool's commands.
function(zaf_fuzz_target_extras target name)
  if(name STREQUAL "roundtrip")
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/roundtrip_files.cpp)
  endif()
  if(name STREQUAL "pack" OR name STREQUAL "roundtrip")
    target_link_libraries(${target} PRIVATE zaf_pack_commands)
  endif()
endfunction()

# Replay executables for a normal (non-libFuzzer) build: each target with a plain main that
# feeds it every file of its corpus, registered as a test. Include this file from the tests'
# CMakeLists.txt and call zaf_add_fuzz_replay_tests().
function(zaf_add_fuzz_replay_tests)
  foreach(name ${ZAF_FUZZ_TARGETS})
    set(corpus ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/corpus/${name})
    add_executable(replay_${name}
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fuzz_${name}.cpp
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/replay_main.cpp)
    target_link_libraries(replay_${name} PRIVATE zaf_fuzz_support)
    zaf_fuzz_target_extras(replay_${name} ${name})
    add_test(NAME fuzz_replay_${name} COMMAND replay_${name} ${corpus})
  endforeach()
endfunction()
