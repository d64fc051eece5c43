# Runs tolkdesk on a script in a fresh program folder and compares its out
# file with the expected lines. The program folder's path, today's date and
# the time in proposed export names read as <home>, <today> and <now>.
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
file(COPY ${COALDAT} DESTINATION ${WORKDIR})
if(DEFINED TEMPLATES)
  file(COPY ${TEMPLATES} DESTINATION ${WORKDIR})
endif()
if(DEFINED BACKUP_FIXTURE)
  file(COPY_FILE ${COALDAT} ${WORKDIR}/${BACKUP_FIXTURE})
endif()
set(ENV{TOLKDESK_HOME} ${WORKDIR})
execute_process(
  COMMAND ${TOLKDESK} --script ${SCRIPT} --out ${WORKDIR}/out.txt
  WORKING_DIRECTORY ${WORKDIR}
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tolkdesk --script ended with status ${status}")
endif()
file(READ ${WORKDIR}/out.txt actual)
string(REPLACE "${WORKDIR}" "<home>" actual "${actual}")
string(TIMESTAMP today "%Y-%m-%d")
string(REPLACE "${today}" "<today>" actual "${actual}")
string(REGEX REPLACE "Tolkan软件_[0-9][0-9]-[0-9][0-9]-[0-9][0-9]-[0-9][0-9]-[0-9][0-9]-[0-9][0-9]"
       "Tolkan软件_<now>" actual "${actual}")
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "script output differs.\n--- expected\n${expected}\n--- actual\n${actual}")
endif()
if(NOT IS_DIRECTORY ${WORKDIR}/bakup)
  message(FATAL_ERROR "the program folder has no bakup folder after the start")
endif()
