# Checks one of the README's examples: the README shows SOURCE verbatim in a
# block of language LANGUAGE, and PROGRAM (a list: the program and its
# arguments), run in a fresh SCRATCH folder, prints exactly the text block
# that follows the first "It prints:" after it.
file(READ "${README}" readme)
file(READ "${SOURCE}" source)
string(FIND "${readme}" "```${LANGUAGE}\n${source}```\n" shown)
if(shown EQUAL -1)
  message(FATAL_ERROR "README.md does not show ${SOURCE} as it is")
endif()
string(SUBSTRING "${readme}" ${shown} -1 after)
string(REGEX MATCH "It prints:\n\n```text\n([^`]*)```" said "${after}")
if(NOT said)
  message(FATAL_ERROR "README.md does not say what ${SOURCE} prints")
endif()
set(expected "${CMAKE_MATCH_1}")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND ${PROGRAM} WORKING_DIRECTORY "${SCRATCH}" OUTPUT_VARIABLE printed RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT printed STREQUAL expected)
  message(FATAL_ERROR "${SOURCE} ended with ${status} and printed:\n${printed}\nThe README says:\n${expected}")
endif()
