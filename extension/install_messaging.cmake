# Run by `cmake --install` (install(SCRIPT)): writes the native messaging
# manifests where each browser looks, naming the installed host's path and
# allowing only our extension, for the install's scope:
#   prefix ending in /.mozilla (one user's plug-in root): that user's home
#     ~/.config/{chromium,google-chrome,microsoft-edge}/NativeMessagingHosts
#     ~/.mozilla/native-messaging-hosts
#   any other prefix (every user):
#     /etc/chromium/native-messaging-hosts, /etc/opt/chrome/native-messaging-hosts,
#     /etc/opt/edge/native-messaging-hosts, PREFIX/native-messaging-hosts
#     (/usr/lib/mozilla/native-messaging-hosts for Firefox)
# DESTDIR stages any of them; the manifests name the path without it. For
# the Debian package the /etc/opt ones are made by its postinst instead
# (WEBATM_PACKAGE_STAGE set): no Debian package ships files in /etc/opt.
# Settings come in through @ONLY substitution of this file.
set(name "@WEBATM_NATIVE_HOST_NAME@")
set(chromium_id "@WEBATM_CHROMIUM_EXTENSION_ID@")
set(firefox_id "@WEBATM_FIREFOX_EXTENSION_ID@")
set(host_path "${CMAKE_INSTALL_PREFIX}/@WEBATM_HOST_INSTALL_DIR@/webatm-host")
set(description "Web ATM card service: the chip card in the card reader for the bank's web ATM pages")

set(chromium_manifest "{
  \"name\": \"${name}\",
  \"description\": \"${description}\",
  \"path\": \"${host_path}\",
  \"type\": \"stdio\",
  \"allowed_origins\": [\"chrome-extension://${chromium_id}/\"]
}
")
set(firefox_manifest "{
  \"name\": \"${name}\",
  \"description\": \"${description}\",
  \"path\": \"${host_path}\",
  \"type\": \"stdio\",
  \"allowed_extensions\": [\"${firefox_id}\"]
}
")

if(CMAKE_INSTALL_PREFIX MATCHES "/\\.mozilla/?$")
  get_filename_component(home "${CMAKE_INSTALL_PREFIX}" DIRECTORY)
  set(chromium_dirs ${home}/.config/chromium/NativeMessagingHosts
                    ${home}/.config/google-chrome/NativeMessagingHosts
                    ${home}/.config/microsoft-edge/NativeMessagingHosts)
elseif(DEFINED ENV{WEBATM_PACKAGE_STAGE})
  set(chromium_dirs /etc/chromium/native-messaging-hosts
                    ${CMAKE_INSTALL_PREFIX}/@WEBATM_HOST_INSTALL_DIR@/native-messaging-hosts)
else()
  set(chromium_dirs /etc/chromium/native-messaging-hosts
                    /etc/opt/chrome/native-messaging-hosts
                    /etc/opt/edge/native-messaging-hosts)
endif()
set(firefox_dirs ${CMAKE_INSTALL_PREFIX}/native-messaging-hosts)

function(write_manifest dir content)
  set(file "$ENV{DESTDIR}${dir}/${name}.json")
  message(STATUS "Installing: ${file}")
  file(WRITE "${file}" "${content}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${file}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
foreach(dir ${chromium_dirs})
  write_manifest(${dir} "${chromium_manifest}")
endforeach()
foreach(dir ${firefox_dirs})
  write_manifest(${dir} "${firefox_manifest}")
endforeach()
