# korvandel_e2e_test(NAME <test name> SCRIPT <file.py> CASE <Class.method> [TIMEOUT <s>]):
# one end-to-end case run by /usr/bin/python3 (Debian's modules: Xlib, dbusmock) with the
# harness of tests/e2e/harness on its path. Every e2e test shares one lock: the origin's
# port is compiled into the shell, so they cannot run in parallel.
function(korvandel_e2e_test)
  cmake_parse_arguments(arg "" "NAME;SCRIPT;CASE;TIMEOUT" "" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 180)
  endif()
  add_test(NAME ${arg_NAME} COMMAND /usr/bin/python3 ${arg_SCRIPT} -v ${arg_CASE})
  set_tests_properties(${arg_NAME} PROPERTIES
    LABELS e2e
    RESOURCE_LOCK korvandel_e2e_origin
    TIMEOUT ${arg_TIMEOUT}
    ENVIRONMENT "PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/e2e;PYTHONDONTWRITEBYTECODE=1;KORVANDEL_SHELL=${KORVANDEL_BUNDLE}/Contents/MacOS/korvandel;KORVANDEL_BUNDLE=${KORVANDEL_BUNDLE};KORVANDEL_CERTIFICATE=${KORVANDEL_TRUSTED_CERTIFICATE};KORVANDEL_ORIGIN=${KORVANDEL_ORIGIN};KORVANDEL_UPDATE_ENDPOINT=${KORVANDEL_UPDATE_ENDPOINT}")
endfunction()
