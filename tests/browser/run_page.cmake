# Runs webatm-browser on a page and compares its standard output with the
# expected transcript, its exit status with the expected one and, when given,
# its error output with a pattern. "{{URL}}" in the transcript stands for the
# page address.
#   -DBROWSER= -DPLUGIN= -DURL= -DPAGE= -DEXPECTED= -DEXIT= [-DSTDERR_MATCH=]
#   [-DSERVER=] (the page server command) [-DPERSON=] (the person's script)
cmake_minimum_required(VERSION 3.25)
set(server_option)
if(DEFINED SERVER)
  set(server_option --server ${SERVER})
endif()
set(person_option)
if(DEFINED PERSON)
  set(person_option --person ${PERSON})
endif()
execute_process(
  COMMAND ${BROWSER} --plugin ${PLUGIN} --url ${URL} ${server_option} ${person_option} ${PAGE}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
string(REPLACE "{{URL}}" "${URL}" expected "${expected}")
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "standard output differs.\n--- expected\n${expected}--- got\n${out}--- errors\n${err}")
endif()
if(NOT rc STREQUAL EXIT)
  message(FATAL_ERROR "exit status ${rc}, expected ${EXIT}.\n${err}")
endif()
if(DEFINED STDERR_MATCH AND NOT err MATCHES "${STDERR_MATCH}")
  message(FATAL_ERROR "error output does not match '${STDERR_MATCH}':\n${err}")
endif()
