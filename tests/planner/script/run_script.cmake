# Runs tolkdesk on a script in a fresh program folder and compares its out
# file with the expected lines.
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
file(COPY ${COALDAT} DESTINATION ${WORKDIR})
set(ENV{TOLKDESK_HOME} ${WORKDIR})
execute_process(
  COMMAND ${TOLKDESK} --script ${SCRIPT} --out ${WORKDIR}/out.txt
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tolkdesk --script ended with status ${status}")
endif()
file(READ ${WORKDIR}/out.txt actual)
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "script output differs.\n--- expected\n${expected}\n--- actual\n${actual}")
endif()
if(NOT IS_DIRECTORY ${WORKDIR}/bakup)
  message(FATAL_ERROR "the program folder has no bakup folder after the start")
endif()
