# Read by cpack before it installs the build into its stage. Only a build
# for customers is packaged: never one that holds the headless window
# backend (its scripted person approves transfers with nobody there) or a
# development setting (public values, known to everyone).
set(_refusals "")
if(NOT CPACK_WEBATM_CUSTOMER_BUILD)
  list(APPEND _refusals "it is a development build (build type \"${CPACK_WEBATM_BUILD_TYPE}\", or WEBATM_TEST_BUILD on)")
endif()
if(CPACK_WEBATM_TEST_TOOLKIT)
  list(APPEND _refusals "it holds the headless window backend (WEBATM_TEST_TOOLKIT)")
endif()
if(CPACK_WEBATM_DEVELOPMENT_SETTINGS)
  string(REPLACE ";" ", " _names "${CPACK_WEBATM_DEVELOPMENT_SETTINGS}")
  list(APPEND _refusals "it holds the development settings (${_names})")
endif()
# It offers the extension to Chromium: the bank's extension key signs it.
if(NOT CPACK_WEBATM_OFFERS_CRX)
  list(APPEND _refusals "it has no extension key (WEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY), so it would offer Chromium no extension")
endif()
if(_refusals)
  string(REPLACE ";" "; " _reasons "${_refusals}")
  message(FATAL_ERROR "webatm: this build is not packaged for customers: ${_reasons}. Package a Release "
                      "build with the bank's own settings (README, \"Building for a bank\").")
endif()
# The manifests' install script then leaves /etc/opt to the package's postinst.
set(ENV{WEBATM_PACKAGE_STAGE} 1)
