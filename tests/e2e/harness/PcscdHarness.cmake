# The real-pcscd test harness as a ctest fixture named "pcscd".
#
#   include(${CMAKE_SOURCE_DIR}/tests/e2e/harness/PcscdHarness.cmake)
#
# then, for gtest executables:
#   gtest_discover_tests(my_e2e_tests PROPERTIES ${WEBATM_PCSCD_TEST_PROPERTIES})
#   target_link_libraries(my_e2e_tests PRIVATE webatm_e2e_harness)  # optional C++ helpers
# and for any other test:
#   webatm_use_pcscd(my_test ...)
# Every test using it takes the RESOURCE_LOCK "pcscd", so they run one at a
# time, between the fixture's start and stop tests. See README.md.
set(WEBATM_E2E_PORT 35963 CACHE STRING "TCP port of the first virtual reader of the test pcscd")
set(WEBATM_E2E_DIR ${CMAKE_BINARY_DIR}/e2e-pcscd)
set(WEBATM_E2E_READER0 "Virtual PCD 00 00")
set(WEBATM_E2E_READER1 "Virtual PCD 00 01")
set(WEBATM_E2E_CONTROL0 ${WEBATM_E2E_DIR}/card0.sock)
set(WEBATM_E2E_CONTROL1 ${WEBATM_E2E_DIR}/card1.sock)
set(WEBATM_E2E_PROFILE_DIR ${CMAKE_SOURCE_DIR}/cardsim/profiles)
set(WEBATM_E2E_HARNESS ${CMAKE_CURRENT_LIST_DIR}/pcscd-harness.sh)

configure_file(${CMAKE_CURRENT_LIST_DIR}/harness_config.h.in
               ${CMAKE_BINARY_DIR}/generated/e2e/harness_config.h @ONLY)

set(WEBATM_PCSCD_TEST_PROPERTIES FIXTURES_REQUIRED pcscd RESOURCE_LOCK pcscd)

# The variables above are set for every includer; the targets and the
# fixture's two tests exist once.
if(TARGET webatm-pcsc-wait)
  return()
endif()

add_library(webatm_e2e_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/virtual_reader.cpp)
target_link_libraries(webatm_e2e_harness PUBLIC cardsim_client PkgConfig::PCSC)

add_executable(webatm-pcsc-wait ${CMAKE_CURRENT_LIST_DIR}/pcsc_wait.cpp)
target_link_libraries(webatm-pcsc-wait PRIVATE webatm_e2e_harness)
# One place, whichever test folder includes this first: the demo runs it
# from there.
set_target_properties(webatm-pcsc-wait PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/cardsim)

add_test(NAME e2e_pcscd_start
  COMMAND ${WEBATM_E2E_HARNESS} start --dir ${WEBATM_E2E_DIR}
          --cardsim $<TARGET_FILE:webatm-cardsim> --wait-tool $<TARGET_FILE:webatm-pcsc-wait>
          --profile ${WEBATM_E2E_PROFILE_DIR}/default.card --port ${WEBATM_E2E_PORT})
add_test(NAME e2e_pcscd_stop COMMAND ${WEBATM_E2E_HARNESS} stop --dir ${WEBATM_E2E_DIR})
set_tests_properties(e2e_pcscd_start PROPERTIES
  FIXTURES_SETUP pcscd RESOURCE_LOCK pcscd TIMEOUT 420)
set_tests_properties(e2e_pcscd_stop PROPERTIES
  FIXTURES_CLEANUP pcscd RESOURCE_LOCK pcscd TIMEOUT 30)

# Tests run by add_test: the fixture, the lock, and the harness's places in
# the environment (the C++ helpers read the generated header instead).
function(webatm_use_pcscd)
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED pcscd)
  set_property(TEST ${ARGN} APPEND PROPERTY RESOURCE_LOCK pcscd)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT
    "WEBATM_E2E_READER=${WEBATM_E2E_READER0}"
    "WEBATM_E2E_CONTROL=${WEBATM_E2E_CONTROL0}"
    "WEBATM_E2E_SPARE_READER=${WEBATM_E2E_READER1}"
    "WEBATM_E2E_SPARE_CONTROL=${WEBATM_E2E_CONTROL1}"
    "WEBATM_E2E_PROFILES=${WEBATM_E2E_PROFILE_DIR}"
    "WEBATM_CARDSIM_CTL=$<TARGET_FILE:webatm-cardsim-ctl>")
endfunction()
