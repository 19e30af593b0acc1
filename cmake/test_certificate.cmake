# korvandel_ensure_test_certificate(PATH): test and demo builds pin a self-signed
# certificate for 127.0.0.1. A fresh clone has none, so it is made here, at configure
# time, with its key beside it (same name, .key): the local HTTPS servers use the pair.
function(korvandel_ensure_test_certificate pem)
  if(pem STREQUAL "" OR EXISTS "${pem}")
    return()
  endif()
  find_program(OPENSSL openssl REQUIRED)
  cmake_path(GET pem PARENT_PATH dir)
  cmake_path(REPLACE_EXTENSION pem LAST_ONLY .key OUTPUT_VARIABLE key)
  file(MAKE_DIRECTORY "${dir}")
  execute_process(
    COMMAND ${OPENSSL} req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
            -keyout "${key}" -out "${pem}" -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not make the test certificate ${pem}: ${errors}")
  endif()
endfunction()
