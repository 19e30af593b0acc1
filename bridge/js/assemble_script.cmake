# Joins script parts into one script, each part followed by a line break. Run with
# -DOUTPUT and -DPARTS (absolute paths separated by "|"). The output is only rewritten when
# its text changes.
string(REPLACE "|" ";" parts "${PARTS}")
set(text "")
foreach(part IN LISTS parts)
  file(READ "${part}" source)
  string(APPEND text "${source}")
  if(NOT source MATCHES "\n$")
    string(APPEND text "\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
