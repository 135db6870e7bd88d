# MS-DOS programs: an executable target linked with dos-program.ld into an ELF file
# (NAME.elf, kept for its symbols), and the MZ executable made from it (NAME.exe).
#   zaf_dos_program(TARGET OUTPUT_NAME NEAR_HEAP_MIN STACK_BYTES)
# NEAR_HEAP_MIN: the near heap the link requires to fit the data segment beside the data and
# the stack, so that a program whose data grew too large fails to link.
function(zaf_dos_program target output near_heap_min stack_bytes)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output} SUFFIX ".elf"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_link_options(${target} PRIVATE
    -T ${PROJECT_SOURCE_DIR}/cmake/dos-program.ld -Wl,--undefined=_start
    -Wl,--defsym=ZAF_NEAR_HEAP_MIN=${near_heap_min}
    -Wl,--defsym=ZAF_STACK_BYTES=${stack_bytes}
    -Wl,-Map=${CMAKE_BINARY_DIR}/${output}.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/dos-program.ld)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/${output}.exe
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${output}.exe
    COMMENT "MZ executable ${output}.exe")
endfunction()
