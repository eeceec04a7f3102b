# Run by `cmake --install` (install(SCRIPT)): offers the extension to the
# Chromium-based browsers of every user by the file each reads at start,
# FOLDER/EXTENSION_ID.json:
#   Chromium        /usr/lib/chromium/extensions          the .crx
#   Google Chrome   /usr/share/google-chrome/extensions   its store's update address, else the .crx
#   Microsoft Edge  /usr/share/microsoft-edge/extensions  its store's update address, else the .crx
# A file names the .crx with its version (external_crx, external_version) or
# the store (external_update_url). The browsers install the extension at
# their next start, update it when the version grows and remove it when the
# file is gone. One user's install (prefix ~/.mozilla) offers nothing: these
# folders are every user's. DESTDIR stages them as usual.
# Chromium's is the folder beside its program: Debian's chromium also reads
# /usr/share/chromium/extensions, but its start script hands every entry
# there to --load-extension as an unpacked extension, and a headed Chromium
# then stops at an error window for our file.
# Settings come in through @ONLY substitution of this file.
set(id "@WEBATM_CHROMIUM_EXTENSION_ID@")
set(crx "@WEBATM_CHROMIUM_CRX@")
set(version "@WEBATM_VERSION@")
set(chrome_url "@WEBATM_CHROME_UPDATE_URL@")
set(edge_url "@WEBATM_EDGE_UPDATE_URL@")
if(CMAKE_INSTALL_PREFIX MATCHES "/\\.mozilla/?$")
  return()
endif()

set(crx_offer "")
if(NOT crx STREQUAL "")
  set(crx_offer "{
  \"external_crx\": \"${CMAKE_INSTALL_PREFIX}/@WEBATM_HOST_INSTALL_DIR@/extension/${crx}\",
  \"external_version\": \"${version}\"
}
")
endif()
function(offer dir url)
  if(NOT url STREQUAL "")
    set(content "{\n  \"external_update_url\": \"${url}\"\n}\n")
  elseif(NOT crx_offer STREQUAL "")
    set(content "${crx_offer}")
  else()
    return()
  endif()
  set(file "$ENV{DESTDIR}${dir}/${id}.json")
  message(STATUS "Installing: ${file}")
  file(WRITE "${file}" "${content}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${file}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
offer(/usr/lib/chromium/extensions "")
offer(/usr/share/google-chrome/extensions "${chrome_url}")
offer(/usr/share/microsoft-edge/extensions "${edge_url}")
