# The plug-in's read-only configuration: the allowed host of the site check,
# the MAC key and the MAC's initial chain. They are build settings, turned
# into a generated header; no source file holds them.
#
# A bank builds with its own values, from an initial-cache file that only
# the builder can read (the key stays off every command line):
#   cmake -C bank-settings.cmake -DCMAKE_BUILD_TYPE=Release ...
# A build for customers (every build type but Debug, cmake/CustomerBuild.cmake)
# without all of them given fails here.
#
# The browser extension's ids are build settings of the same kind: the
# native messaging manifests allow only them. A bank gives the ids its
# published extension has:
#   -DWEBATM_CHROMIUM_EXTENSION_ID=<32 letters a-p> -DWEBATM_FIREFOX_EXTENSION_ID=<id@domain>
# and, to give an unpacked Chromium extension that id, the base64 public key
# it belongs to (-DWEBATM_CHROMIUM_EXTENSION_KEY=...).

set(WEBATM_ALLOW_HOST "" CACHE STRING "Host name whose pages may connect the card")
set(WEBATM_MAC_KEY "" CACHE STRING "MAC key shared with the bank's server: exactly 16 characters")
set(WEBATM_MAC_CHAIN "" CACHE STRING "MAC initial chaining value: at least 16 characters")
set(WEBATM_CHROMIUM_EXTENSION_ID "" CACHE STRING "Id of the extension in Chromium-based browsers")
set(WEBATM_CHROMIUM_EXTENSION_KEY "" CACHE STRING "Base64 public key giving the unpacked Chromium extension its id")
set(WEBATM_FIREFOX_EXTENSION_ID "" CACHE STRING "Id of the extension in Firefox")
set(WEBATM_NATIVE_HOST_NAME "example.bank.webatm" CACHE STRING "Name of the native messaging host")
# The version of everything a bank hands out: the package, its changelog,
# the host's hello and the extension. Each package a bank hands out needs a
# higher one than the last, or an installed package is not replaced.
set(WEBATM_VERSION "${PROJECT_VERSION}" CACHE STRING
    "Version of the package, the host and the extension: 1 to 4 dot-separated integers 0-65535")

include(${CMAKE_CURRENT_LIST_DIR}/DevelopmentSettings.cmake)

set(WEBATM_DEV_SETTINGS 0)
foreach(setting ALLOW_HOST MAC_KEY MAC_CHAIN CHROMIUM_EXTENSION_ID FIREFOX_EXTENSION_ID)
  if(WEBATM_${setting} STREQUAL "")
    if(WEBATM_CUSTOMER_BUILD)
      message(FATAL_ERROR
        "WEBATM_${setting} is not set. A Release build needs the bank's own values "
        "WEBATM_ALLOW_HOST, WEBATM_MAC_KEY, WEBATM_MAC_CHAIN, WEBATM_CHROMIUM_EXTENSION_ID and "
        "WEBATM_FIREFOX_EXTENSION_ID, set in a file that only you can read and given as the initial "
        "cache: cmake -C bank-settings.cmake ... (README, \"Building for a bank\"); keep the MAC key "
        "off the command line. "
        "The development values are for development builds only: a Debug build, or one configured "
        "with -DWEBATM_TEST_BUILD=ON. Every other build type (this one is \"${CMAKE_BUILD_TYPE}\") "
        "is a build for customers.")
    endif()
    set(WEBATM_${setting} "${WEBATM_DEV_${setting}}")
    set(WEBATM_DEV_SETTINGS 1)
  endif()
endforeach()

# The development key belongs to the development id; a bank's own id comes
# with its own key or none.
if(WEBATM_CHROMIUM_EXTENSION_KEY STREQUAL "" AND
   WEBATM_CHROMIUM_EXTENSION_ID STREQUAL WEBATM_DEV_CHROMIUM_EXTENSION_ID)
  set(WEBATM_CHROMIUM_EXTENSION_KEY "${WEBATM_DEV_CHROMIUM_EXTENSION_KEY}")
endif()
string(LENGTH "${WEBATM_CHROMIUM_EXTENSION_ID}" _id_length)
if(NOT WEBATM_CHROMIUM_EXTENSION_ID MATCHES "^[a-p]+$" OR NOT _id_length EQUAL 32)
  message(FATAL_ERROR "WEBATM_CHROMIUM_EXTENSION_ID must be 32 letters a to p, not \"${WEBATM_CHROMIUM_EXTENSION_ID}\".")
endif()
# The key gives the unpacked extension its id; a key of another id would
# give the extension one the manifests do not allow.
if(NOT WEBATM_CHROMIUM_EXTENSION_KEY STREQUAL "")
  execute_process(COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/chromium-extension-id.sh "${WEBATM_CHROMIUM_EXTENSION_KEY}"
                  OUTPUT_VARIABLE _key_id OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _key_status)
  if(NOT _key_status EQUAL 0)
    message(FATAL_ERROR "WEBATM_CHROMIUM_EXTENSION_KEY must be the base64 public key of the extension.")
  endif()
  if(NOT _key_id STREQUAL WEBATM_CHROMIUM_EXTENSION_ID)
    message(FATAL_ERROR "WEBATM_CHROMIUM_EXTENSION_KEY gives the unpacked Chromium extension the id ${_key_id}, "
                        "but WEBATM_CHROMIUM_EXTENSION_ID is ${WEBATM_CHROMIUM_EXTENSION_ID}.")
  endif()
  message(STATUS "webatm: the Chromium extension key gives the id ${_key_id}")
endif()
if(NOT WEBATM_NATIVE_HOST_NAME MATCHES "^[a-z0-9_]+(\\.[a-z0-9_]+)*$")
  message(FATAL_ERROR "WEBATM_NATIVE_HOST_NAME must be lower-case letters, digits and _ in dot-separated parts.")
endif()

# The browsers' rule for an extension's version (Chromium's is the stricter:
# no leading zeros), which is also a Debian upstream version.
set(_version_number "(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?)")
if(NOT WEBATM_VERSION MATCHES "^${_version_number}(\\.${_version_number})?(\\.${_version_number})?(\\.${_version_number})?$")
  message(FATAL_ERROR "WEBATM_VERSION must be 1 to 4 dot-separated integers 0-65535 without leading zeros "
                      "(as the browsers take an extension's version), not \"${WEBATM_VERSION}\".")
endif()
string(REPLACE "." ";" _version_numbers "${WEBATM_VERSION}")
foreach(_number IN LISTS _version_numbers)
  if(_number GREATER 65535)
    message(FATAL_ERROR "WEBATM_VERSION: each number must be at most 65535, not ${_number}.")
  endif()
endforeach()

string(LENGTH "${WEBATM_MAC_KEY}" _key_length)
if(NOT _key_length EQUAL 16)
  message(FATAL_ERROR "WEBATM_MAC_KEY must be exactly 16 characters (it has ${_key_length}).")
endif()
string(LENGTH "${WEBATM_MAC_CHAIN}" _chain_length)
if(_chain_length LESS 16 OR _chain_length GREATER 255)
  message(FATAL_ERROR "WEBATM_MAC_CHAIN must have 16 to 255 characters (it has ${_chain_length}).")
endif()
foreach(setting ALLOW_HOST MAC_KEY MAC_CHAIN CHROMIUM_EXTENSION_KEY FIREFOX_EXTENSION_ID)
  if(WEBATM_${setting} MATCHES "[\"\\\\]" OR WEBATM_${setting} MATCHES "[\r\n]")
    message(FATAL_ERROR "WEBATM_${setting} must not hold quotes, backslashes or line breaks.")
  endif()
endforeach()
if(WEBATM_DEV_SETTINGS)
  message(STATUS "webatm: using DEVELOPMENT-ONLY settings (allowed host ${WEBATM_ALLOW_HOST})")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in ${CMAKE_BINARY_DIR}/generated/webatm/settings.h @ONLY)

# The extension the install offers the browsers, packed and signed with the
# bank's extension key, and Firefox's signed add-on.
include(${CMAKE_CURRENT_LIST_DIR}/ExtensionOffer.cmake)
