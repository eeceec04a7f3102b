# Which builds may reach customers: every one but a Debug build (the build
# type taken without regard to case) and a build that says it is for tests
# (-DWEBATM_TEST_BUILD=ON). Only those two may hold the headless window
# backend, whose scripted person approves transfers with nobody there, and
# the development settings (cmake/Settings.cmake); cpack refuses to package
# a build that holds either (packaging/cpack_project.cmake).
option(WEBATM_TEST_BUILD "This build is for tests and benchmarks, never for customers" OFF)
string(TOLOWER "${CMAKE_BUILD_TYPE}" _webatm_build_type)
if(_webatm_build_type STREQUAL "debug" OR WEBATM_TEST_BUILD)
  set(WEBATM_CUSTOMER_BUILD OFF)
else()
  set(WEBATM_CUSTOMER_BUILD ON)
endif()
