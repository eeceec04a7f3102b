# Where `cmake --install` puts the plug-in: the "plugins" folder under the
# install prefix, which is the browser's plug-in root. Linux NPAPI browsers
# look in /usr/lib/mozilla/plugins (every user) and ~/.mozilla/plugins (one
# user), so
#   cmake --install build                      -> /usr/lib/mozilla/plugins (as root)
#   cmake --install build --prefix ~/.mozilla  -> ~/.mozilla/plugins
# and DESTDIR stages either for a package as usual. Only the plug-in over
# pcsc-lite is installed, with its two window modules, and the native
# messaging host beside it (see host/CMakeLists.txt); the tools and test
# libraries stay in the build. The modules go into the "webatm" folder
# beside "plugins" (PREFIX/webatm/), where the plug-in looks for them: never
# into the plug-in folder itself, whose every library a browser tries to
# load as a plug-in.

# CMake's own default prefix (/usr/local) is no place a browser looks; a
# prefix the builder chose is kept.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT
   OR (NOT DEFINED WEBATM_INSTALL_PREFIX_SET AND CMAKE_INSTALL_PREFIX STREQUAL "/usr/local"))
  set(CMAKE_INSTALL_PREFIX /usr/lib/mozilla CACHE PATH
      "Browser plug-in root; the plug-in goes into its plugins/ folder" FORCE)
endif()
set(WEBATM_INSTALL_PREFIX_SET ON CACHE INTERNAL "The install prefix has been chosen once")

set(WEBATM_PLUGIN_INSTALL_DIR plugins)
install(TARGETS webatm_plugin LIBRARY DESTINATION ${WEBATM_PLUGIN_INSTALL_DIR})
set(WEBATM_MODULE_INSTALL_DIR webatm)
install(TARGETS webatm_toolkit_gtk2 webatm_toolkit_gtk3 LIBRARY DESTINATION ${WEBATM_MODULE_INSTALL_DIR})
