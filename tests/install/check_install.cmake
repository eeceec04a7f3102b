# Installs the build into two places under STAGE and checks that each holds
# the plug-in library exporting the five entry points:
#   DESTDIR=STAGE/destdir, the build's own prefix  -> STAGE/destdir/PREFIX/plugins
#   --prefix STAGE/home/.mozilla (one user's root)  -> STAGE/home/.mozilla/plugins
# Run with -DBUILD_DIR= -DSTAGE= -DPREFIX= -DPLUGIN_FILE= -DEXPORTS_CHECK=.
file(REMOVE_RECURSE ${STAGE})

function(install_and_check expected_dir)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${ARGN} failed: ${out}${err}")
  endif()
  set(installed ${expected_dir}/${PLUGIN_FILE})
  if(NOT EXISTS ${installed})
    file(GLOB_RECURSE found RELATIVE ${STAGE} ${STAGE}/*)
    message(FATAL_ERROR "no ${installed}; installed: ${found}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARY=${installed} -P ${EXPORTS_CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${installed}: ${out}${err}")
  endif()
  message(STATUS "installed and exporting the entry points: ${installed}")
endfunction()

set(ENV{DESTDIR} ${STAGE}/destdir)
install_and_check(${STAGE}/destdir${PREFIX}/plugins)
unset(ENV{DESTDIR})
install_and_check(${STAGE}/home/.mozilla/plugins --prefix ${STAGE}/home/.mozilla)
