# Writes help2man's include file for quorvane-cli's page: a COMMANDS section with each
# command's own --help, so that the page covers every option (the top-level --help lists
# only the commands). Run as cmake -DPROGRAM=... -DOUTPUT=... -P ManCommands.cmake.
set(commands "ports" "read" "write" "profile save" "profile diff" "profile apply" "monitor" "linktest" "send")
set(text "[COMMANDS]\n")
foreach(command IN LISTS commands)
  separate_arguments(words UNIX_COMMAND "${command}")
  execute_process(COMMAND ${PROGRAM} ${words} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${command} --help exited ${status}")
  endif()
  # roff: a backslash is \e, a minus sign \- (a bare - may print as a hyphen); a line that
  # begins with . or ' would be a request.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REPLACE "-" "\\-" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS \"quorvane\\-cli ${command}\"\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
