# A fresh configure without a prefix installs system-wide, into
# /usr/lib/mozilla/plugins. Run with -DSOURCE_DIR= -DFRESH_DIR= -DGENERATOR=.
file(REMOVE_RECURSE ${FRESH_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${FRESH_DIR} -G ${GENERATOR}
                        -DCMAKE_BUILD_TYPE=Debug -DWEBATM_BUILD_TESTS=OFF -DWEBATM_BUILD_BENCHMARKS=OFF
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure failed: ${out}${err}")
endif()
load_cache(${FRESH_DIR} READ_WITH_PREFIX fresh_ CMAKE_INSTALL_PREFIX)
file(REMOVE_RECURSE ${FRESH_DIR})
if(NOT fresh_CMAKE_INSTALL_PREFIX STREQUAL "/usr/lib/mozilla")
  message(FATAL_ERROR "default install prefix is ${fresh_CMAKE_INSTALL_PREFIX}, not /usr/lib/mozilla")
endif()
