# cmake -DFILE=installer.exe -DOBJDUMP=objdump -P ProgramSize.cmake
# Prints how much of the executable is program: its size without the
# resource section, which carries the payload and the pictures.
execute_process(COMMAND ${OBJDUMP} -h ${FILE} OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -h ${FILE} failed")
endif()
file(SIZE ${FILE} total)
set(resources 0)
if(sections MATCHES "[0-9]+ +\\.rsrc +([0-9a-fA-F]+)")
  math(EXPR resources "0x${CMAKE_MATCH_1}")
endif()
math(EXPR program "${total} - ${resources}")
math(EXPR program_kb "(${program} + 512) / 1024")
get_filename_component(name ${FILE} NAME)
message(STATUS "${name}: ${program} bytes of program (${program_kb} KB; "
               "file ${total} bytes, resources ${resources} bytes)")
