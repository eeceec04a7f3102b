# Installs the build into two places under STAGE and checks that each holds
# the plug-in library exporting the five entry points, alone in its folder,
# and the two window modules and the native messaging host in the "webatm"
# folder beside it:
#   DESTDIR=STAGE/destdir, the build's own prefix  -> STAGE/destdir/PREFIX/plugins, .../PREFIX/webatm
#   --prefix STAGE/home/.mozilla (one user's root)  -> STAGE/home/.mozilla/plugins, .../webatm
# Run with -DBUILD_DIR= -DSTAGE= -DPREFIX= -DPLUGIN_FILE= -DEXPORTS_CHECK=
# -DHOST_FILE= -DHOST_DIR=.
file(REMOVE_RECURSE ${STAGE})

function(install_and_check root)
  set(expected_dir ${root}/plugins)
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
  foreach(module libwebatm-toolkit-gtk2.so libwebatm-toolkit-gtk3.so)
    if(NOT EXISTS ${root}/webatm/${module})
      message(FATAL_ERROR "no window module ${root}/webatm/${module}")
    endif()
  endforeach()
  file(GLOB in_plugin_folder RELATIVE ${expected_dir} ${expected_dir}/*)
  if(NOT in_plugin_folder STREQUAL PLUGIN_FILE)
    message(FATAL_ERROR "the plug-in folder holds more than the plug-in: ${in_plugin_folder}")
  endif()
  message(STATUS "installed the window modules: ${root}/webatm")
  set(host ${root}/${HOST_DIR}/${HOST_FILE})
  if(NOT EXISTS ${host} OR IS_DIRECTORY ${host})
    message(FATAL_ERROR "no native messaging host ${host}")
  endif()
  execute_process(COMMAND test -x ${host} RESULT_VARIABLE not_executable)
  if(not_executable OR EXISTS ${expected_dir}/${HOST_FILE})
    message(FATAL_ERROR "${host} is not executable, or the host went into the plug-in folder too")
  endif()
  message(STATUS "installed the native messaging host: ${host}")
endfunction()

set(ENV{DESTDIR} ${STAGE}/destdir)
install_and_check(${STAGE}/destdir${PREFIX})
unset(ENV{DESTDIR})
install_and_check(${STAGE}/home/.mozilla --prefix ${STAGE}/home/.mozilla)
