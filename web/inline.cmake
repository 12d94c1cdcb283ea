# Puts the compiled module (its WebAssembly embedded) and the page's scripts
# into the shell, so the page is one file that also opens from disk.
# Called with SHELL, OUTPUT and SCRIPTS (a list of files, in order).
set(scripts "")
foreach(script IN LISTS SCRIPTS)
  file(READ "${script}" text)
  string(FIND "${text}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${script} holds </script, which would end the page's script early")
  endif()
  string(APPEND scripts "${text}\n")
endforeach()
file(READ "${SHELL}" page)
string(REPLACE "@ORBELANE_SCRIPTS@" "${scripts}" page "${page}")
# Written beside it and renamed, so a failed build leaves no half page.
file(WRITE "${OUTPUT}.new" "${page}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
