# Runs check_footprint.cmake on small made-up images, each with one fault, in a scratch folder
# of its own: every check must refuse its fault and pass the sound image. Given the stub as
# linked and its stripped copy, the STRIPPED check must refuse the one and pass the other.
# Run as a script:
#   cmake [-DOBJDUMP=<objdump> -DLINKED=<stub as linked> -DSTRIPPED=<its stripped copy>] -P check_footprint_self_test.cmake
cmake_minimum_required(VERSION 3.25)

set(check_script ${CMAKE_CURRENT_LIST_DIR}/check_footprint.cmake)
if(DEFINED ENV{TMPDIR})
  set(temp_root "$ENV{TMPDIR}")
else()
  set(temp_root /tmp)
endif()
string(RANDOM LENGTH 12 suffix)
set(scratch "${temp_root}/zaf-footprint-${suffix}")
file(MAKE_DIRECTORY "${scratch}")

# Text of n bytes of filler (no NUL, which file(WRITE) cannot write).
function(filler n out)
  string(REPEAT "." ${n} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

filler(100 head)
filler(257 inside)
filler(3000 tail)
set(block "~~~${inside}```")
filler(65537 large)

set(failures "")
# name, checks, content, whether the check passes
function(expect name checks content passes)
  file(WRITE "${scratch}/${name}" "${content}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSTUB=${scratch}/${name} -DCHECKS=${checks} -P ${check_script}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(passes AND NOT status EQUAL 0)
    set(failures "${failures}\n  ${name} (${checks}) was refused: ${err}" PARENT_SCOPE)
  elseif(NOT passes AND status EQUAL 0)
    set(failures "${failures}\n  ${name} (${checks}) passed: ${out}" PARENT_SCOPE)
  endif()
endfunction()

expect(sound END,SETTINGS "MZ${head}${block}${tail}" TRUE)
expect(magic-near-end END "MZ${head}${block}${tail}ZAF${head}" FALSE)
# "ZAF" beginning at the first byte of the last 2515, and one byte before it.
filler(2512 inside_span)
expect(magic-just-inside END "MZ${head}${block}ZAF${inside_span}" FALSE)
filler(2513 outside_span)
expect(magic-just-outside END "MZ${head}${block}ZAF${outside_span}" TRUE)
expect(two-blocks SETTINGS "MZ${head}${block}${head}${block}${tail}" FALSE)
expect(no-block SETTINGS "MZ${head}${tail}" FALSE)
expect(markers-apart SETTINGS "MZ${head}~~~${head}```${tail}" FALSE)
expect(extra-closing-marker SETTINGS "MZ${head}${block}${head}```${tail}" FALSE)
expect(bound SIZE "${large}" FALSE)
filler(65536 at_bound)
expect(at-bound SIZE "${at_bound}" TRUE)

if(LINKED AND STRIPPED)
  foreach(stub IN ITEMS LINKED STRIPPED)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSTUB=${${stub}} -DOBJDUMP=${OBJDUMP} -DCHECKS=STRIPPED
                            -P ${check_script}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(stub STREQUAL "LINKED" AND status EQUAL 0)
      string(APPEND failures "\n  the stub as linked passed as stripped: ${out}")
    elseif(stub STREQUAL "STRIPPED" AND NOT status EQUAL 0)
      string(APPEND failures "\n  the stripped copy was refused: ${err}")
    endif()
  endforeach()
endif()

file(REMOVE_RECURSE "${scratch}")
if(failures)
  message(FATAL_ERROR "check_footprint.cmake misjudged:${failures}")
endif()
message(STATUS "check_footprint.cmake refused every planted fault and passed the sound images")
