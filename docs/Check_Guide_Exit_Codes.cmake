# cmake -DUPLINDA_CLI=uplinda-cli -DINPUT=USER_GUIDE.md -P Check_Guide_Exit_Codes.cmake
# The guide's table of exit codes is the one the program prints: the lines
# between "<!-- uplinda-cli --exit-codes -->" and "<!-- end of exit codes -->".
file(READ ${INPUT} Markdown)
set(Begin "<!-- uplinda-cli --exit-codes -->\n")
set(End "<!-- end of exit codes -->")
string(FIND "${Markdown}" "${Begin}" First)
string(FIND "${Markdown}" "${End}" Last)
if(First EQUAL -1 OR Last EQUAL -1 OR Last LESS First)
  message(FATAL_ERROR "${INPUT} has no table between \"${Begin}\" and \"${End}\"")
endif()
string(LENGTH "${Begin}" Skip)
math(EXPR First "${First} + ${Skip}")
math(EXPR Length "${Last} - ${First}")
string(SUBSTRING "${Markdown}" ${First} ${Length} Guide)
execute_process(COMMAND ${UPLINDA_CLI} --exit-codes OUTPUT_VARIABLE Program RESULT_VARIABLE Result)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "uplinda-cli --exit-codes ended with ${Result}")
endif()
if(NOT Guide STREQUAL Program)
  message(FATAL_ERROR "the guide's exit codes are not the program's: put the output of uplinda-cli "
                      "--exit-codes between the two marks.\nThe guide:\n${Guide}\nThe program:\n${Program}")
endif()
