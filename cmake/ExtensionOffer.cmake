# What the install offers the browsers besides the native messaging host:
# the bank's extension itself (README, "Building for a bank").
#
# Chromium-based browsers: a .crx packed and signed at build time with the
# bank's extension key, a PEM file that only the build reads; the key never
# reaches the build's output or the package. Its public half gives the
# extension's id, so the id and public key settings must be the key's.
# Google Chrome and Microsoft Edge take the store's update address instead
# where the bank gives one.
#
# Firefox: the bank's signed add-on (.xpi) or its address in Firefox's store;
# the package's maintainer scripts enter it in Firefox's enterprise policies.
set(WEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY "" CACHE FILEPATH
    "PEM file of the private key of the bank's Chromium extension: signs the .crx at build time, never installed")
set(WEBATM_CHROME_UPDATE_URL "" CACHE STRING
    "Update address of the store where Google Chrome gets the bank's extension (empty: Chrome gets the .crx)")
set(WEBATM_EDGE_UPDATE_URL "" CACHE STRING
    "Update address of the store where Microsoft Edge gets the bank's extension (empty: Edge gets the .crx)")
set(WEBATM_FIREFOX_EXTENSION_XPI "" CACHE FILEPATH "The bank's signed Firefox add-on (.xpi), installed by the package")
set(WEBATM_FIREFOX_EXTENSION_URL "" CACHE STRING "Address of the bank's signed add-on (.xpi) in Firefox's store")

foreach(setting CHROME_UPDATE_URL EDGE_UPDATE_URL FIREFOX_EXTENSION_URL)
  if(NOT WEBATM_${setting} STREQUAL "" AND NOT WEBATM_${setting} MATCHES "^https://[^\"\\\\ \r\n]+$")
    message(FATAL_ERROR "WEBATM_${setting} must be an https address without quotes, backslashes or spaces.")
  endif()
endforeach()

# The id Chromium gives an extension: the first 32 hexadecimal digits of the
# SHA-256 of its public key (DER), each digit 0-f written as a letter a-p.
function(webatm_extension_id_of_key der_file out)
  file(SHA256 ${der_file} hash)
  string(SUBSTRING "${hash}" 0 32 hash)
  set(id "")
  foreach(i RANGE 31)
    string(SUBSTRING "${hash}" ${i} 1 digit)
    string(FIND "0123456789abcdef" "${digit}" value)
    string(SUBSTRING "abcdefghijklmnop" ${value} 1 letter)
    string(APPEND id "${letter}")
  endforeach()
  set(${out} "${id}" PARENT_SCOPE)
endfunction()

set(WEBATM_CHROMIUM_CRX "")
if(NOT WEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY STREQUAL "")
  if(NOT EXISTS "${WEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY}")
    message(FATAL_ERROR "WEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY names no file: ${WEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY}")
  endif()
  find_program(WEBATM_OPENSSL openssl REQUIRED)
  set(public_der ${CMAKE_BINARY_DIR}/generated/extension/public-key.der)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/extension)
  execute_process(COMMAND ${WEBATM_OPENSSL} pkey -in ${WEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY} -pubout -outform DER
                  OUTPUT_FILE ${public_der} RESULT_VARIABLE failed ERROR_VARIABLE why)
  execute_process(COMMAND ${WEBATM_OPENSSL} pkey -pubin -inform DER -in ${public_der} -outform PEM
                  OUTPUT_VARIABLE public_pem RESULT_VARIABLE failed_pem ERROR_QUIET)
  if(failed OR failed_pem)
    message(FATAL_ERROR "WEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY is no private key openssl reads: ${why}")
  endif()
  webatm_extension_id_of_key(${public_der} key_id)
  string(REGEX REPLACE "-----[A-Z ]+-----|\n" "" key_base64 "${public_pem}")
  if(NOT WEBATM_CHROMIUM_EXTENSION_ID STREQUAL key_id)
    message(FATAL_ERROR "WEBATM_CHROMIUM_EXTENSION_ID is ${WEBATM_CHROMIUM_EXTENSION_ID}, but the extension key "
                        "${WEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY} gives the id ${key_id}.")
  endif()
  if(WEBATM_CHROMIUM_EXTENSION_KEY STREQUAL "")
    set(WEBATM_CHROMIUM_EXTENSION_KEY "${key_base64}")
  elseif(NOT WEBATM_CHROMIUM_EXTENSION_KEY STREQUAL key_base64)
    message(FATAL_ERROR "WEBATM_CHROMIUM_EXTENSION_KEY is not the public half of the extension key "
                        "${WEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY}.")
  endif()
  set(WEBATM_CHROMIUM_CRX webatm-extension-chromium.crx)
endif()

# Firefox's policy installs the local signed add-on where there is one (it
# needs no network), else the store's (cmake/Package.cmake).
set(WEBATM_FIREFOX_XPI_NAME "")
if(NOT WEBATM_FIREFOX_EXTENSION_XPI STREQUAL "")
  if(NOT EXISTS "${WEBATM_FIREFOX_EXTENSION_XPI}")
    message(FATAL_ERROR "WEBATM_FIREFOX_EXTENSION_XPI names no file: ${WEBATM_FIREFOX_EXTENSION_XPI}")
  endif()
  # The add-on must be ours: the id the native messaging manifest allows.
  set(xpi_dir ${CMAKE_BINARY_DIR}/generated/extension/given-xpi)
  file(REMOVE_RECURSE ${xpi_dir})
  file(ARCHIVE_EXTRACT INPUT ${WEBATM_FIREFOX_EXTENSION_XPI} DESTINATION ${xpi_dir} PATTERNS manifest.json)
  set(xpi_id "")
  if(EXISTS ${xpi_dir}/manifest.json)
    file(READ ${xpi_dir}/manifest.json xpi_manifest)
    string(JSON xpi_id ERROR_VARIABLE no_id GET "${xpi_manifest}" browser_specific_settings gecko id)
  endif()
  if(NOT xpi_id STREQUAL WEBATM_FIREFOX_EXTENSION_ID)
    message(FATAL_ERROR "WEBATM_FIREFOX_EXTENSION_XPI is not the add-on ${WEBATM_FIREFOX_EXTENSION_ID} "
                        "(its manifest's browser_specific_settings.gecko.id: \"${xpi_id}\").")
  endif()
  set(WEBATM_FIREFOX_XPI_NAME webatm-extension-firefox-signed.xpi)
endif()
