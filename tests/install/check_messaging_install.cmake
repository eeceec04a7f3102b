# Installs the build every user's way (DESTDIR=STAGE/destdir, the build's
# prefix) and one user's way (--prefix STAGE/home/.mozilla) and checks the
# native messaging manifests of each: in every place its browsers look, the
# installed host's path (without DESTDIR), only our extension allowed; and
# the extension installed unpacked and archived.
# Run with -DBUILD_DIR= -DSTAGE= -DPREFIX= -DNAME= -DHOST_DIR= -DCHROMIUM_ID= -DFIREFOX_ID=.
file(REMOVE_RECURSE ${STAGE})

function(check_manifest file host_path key allowed)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "no manifest ${file}")
  endif()
  file(READ ${file} manifest)
  string(JSON name GET "${manifest}" name)
  string(JSON path GET "${manifest}" path)
  string(JSON type GET "${manifest}" type)
  string(JSON count LENGTH "${manifest}" ${key})
  string(JSON only GET "${manifest}" ${key} 0)
  if(NOT name STREQUAL NAME OR NOT path STREQUAL host_path OR NOT type STREQUAL "stdio"
     OR NOT count EQUAL 1 OR NOT only STREQUAL allowed)
    message(FATAL_ERROR "${file}: expected ${NAME}, ${host_path}, stdio, ${key} [${allowed}]:\n${manifest}")
  endif()
endfunction()

function(check_scope root prefix chromium_dirs)
  set(host_path ${prefix}/${HOST_DIR}/webatm-host)
  if(NOT EXISTS ${root}${host_path})
    message(FATAL_ERROR "no host at ${root}${host_path}")
  endif()
  foreach(dir ${chromium_dirs})
    check_manifest(${root}${dir}/${NAME}.json ${host_path} allowed_origins "chrome-extension://${CHROMIUM_ID}/")
  endforeach()
  check_manifest(${root}${prefix}/native-messaging-hosts/${NAME}.json ${host_path} allowed_extensions ${FIREFOX_ID})
  foreach(file chromium/manifest.json firefox/manifest.json webatm-extension-chromium.zip webatm-extension-firefox.xpi)
    if(NOT EXISTS ${root}${prefix}/${HOST_DIR}/extension/${file})
      message(FATAL_ERROR "no extension file ${root}${prefix}/${HOST_DIR}/extension/${file}")
    endif()
  endforeach()
  foreach(file package.json webatm.js webatm.d.ts)
    if(NOT EXISTS ${root}${prefix}/${HOST_DIR}/pagelib/${file})
      message(FATAL_ERROR "no page library file ${root}${prefix}/${HOST_DIR}/pagelib/${file}")
    endif()
  endforeach()
  file(GLOB archives ${root}${prefix}/${HOST_DIR}/pagelib/webatm-pagelib-*.tgz)
  if(NOT archives)
    message(FATAL_ERROR "no npm package of the page library in ${root}${prefix}/${HOST_DIR}/pagelib")
  endif()
  message(STATUS "manifests, extension and page library in place for ${prefix}")
endfunction()

function(install_build)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${ARGN} failed: ${out}${err}")
  endif()
endfunction()

set(ENV{DESTDIR} ${STAGE}/destdir)
install_build()
unset(ENV{DESTDIR})
check_scope(${STAGE}/destdir ${PREFIX} "/etc/chromium/native-messaging-hosts;/etc/opt/chrome/native-messaging-hosts;/etc/opt/edge/native-messaging-hosts")

set(home ${STAGE}/home)
install_build(--prefix ${home}/.mozilla)
check_scope("" ${home}/.mozilla "${home}/.config/chromium/NativeMessagingHosts;${home}/.config/google-chrome/NativeMessagingHosts;${home}/.config/microsoft-edge/NativeMessagingHosts")
