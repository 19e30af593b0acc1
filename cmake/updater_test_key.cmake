# The updater key of test and demo builds. Such a build verifies updates against a minisign
# key whose secret half the tests (or the demo, for its next release) sign release archives
# with, so the pair is made here, at configure time, in the build tree (keys/updater.key
# without a password, and keys/updater.pub); it never leaves the build tree. The `test` and
# `demo` presets include this file right after project() (CMAKE_PROJECT_korvandel_INCLUDE);
# other builds keep the KORVANDEL_UPDATER_PUBKEY they are configured with.
#
# Sets KORVANDEL_UPDATER_PUBKEY (the configuration's form: base64 of the public-key file)
# and KORVANDEL_UPDATER_SECRET_KEY (the file the tests sign with).
set(korvandel_key_dir "${CMAKE_BINARY_DIR}/keys")
set(korvandel_secret_key "${korvandel_key_dir}/updater.key")
set(korvandel_public_key "${korvandel_key_dir}/updater.pub")

if(NOT EXISTS "${korvandel_secret_key}" OR NOT EXISTS "${korvandel_public_key}")
  find_program(MINISIGN minisign REQUIRED)
  file(MAKE_DIRECTORY "${korvandel_key_dir}")
  execute_process(
    COMMAND ${MINISIGN} -G -f -W -p "${korvandel_public_key}" -s "${korvandel_secret_key}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not make the updater test key in ${korvandel_key_dir}: ${errors}")
  endif()
  file(CHMOD "${korvandel_secret_key}" PERMISSIONS OWNER_READ OWNER_WRITE)
endif()

find_program(BASE64 base64 REQUIRED)
execute_process(
  COMMAND ${BASE64} -w0 "${korvandel_public_key}"
  RESULT_VARIABLE status OUTPUT_VARIABLE korvandel_encoded_key ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR korvandel_encoded_key STREQUAL "")
  message(FATAL_ERROR "could not read the updater test key ${korvandel_public_key}: ${errors}")
endif()

set(KORVANDEL_UPDATER_PUBKEY "${korvandel_encoded_key}" CACHE STRING
    "Updater public key (base64 of a minisign public-key file)" FORCE)
set(KORVANDEL_UPDATER_SECRET_KEY "${korvandel_secret_key}" CACHE INTERNAL
    "The secret half of the test build's updater key, for the tests that sign archives")
# A removed key pair is made again at the next build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${korvandel_public_key}" "${korvandel_secret_key}")
