# The Debian package for the bank's customers: `cpack -G DEB` in the build
# folder makes webatm_<version>_<arch>.deb holding the plug-in, the native
# messaging host, the manifests for every browser and the extension, every
# user's way (under /usr/lib/mozilla and /etc/chromium). Google Chrome and
# Microsoft Edge look in /etc/opt, where no Debian package may ship files:
# the package's postinst links their manifests there, its postrm removes
# the links. A bank packages a Release build with its own settings; cpack
# refuses any other (packaging/cpack_project.cmake).
#
# Who makes the package and when, as the package and its changelog say:
set(WEBATM_PACKAGE_MAINTAINER "Web ATM developers <webatm@bank.example>" CACHE STRING
    "Maintainer of the package, as \"Name <address>\"")
set(WEBATM_PACKAGE_VENDOR "The bank" CACHE STRING "Vendor of the package, the copyright holder")
# The changelog's date: by default the time of configuring (or of
# SOURCE_DATE_EPOCH, for a reproducible package).
string(TIMESTAMP _configure_time "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(WEBATM_PACKAGE_DATE "" CACHE STRING
    "Date of the changelog entry, as \"Fri, 18 Dec 2026 12:00:00 +0000\" (empty: the time of configuring)")
set(WEBATM_CHANGELOG_DATE "${WEBATM_PACKAGE_DATE}")
if(WEBATM_CHANGELOG_DATE STREQUAL "")
  set(WEBATM_CHANGELOG_DATE "${_configure_time}")
endif()
if(NOT WEBATM_PACKAGE_MAINTAINER MATCHES "^[^<>\"\\\r\n]+ <[^<>@ \"\\\r\n]+@[^<> \"\\\r\n]+>$")
  message(FATAL_ERROR "WEBATM_PACKAGE_MAINTAINER must read \"Name <address>\", not \"${WEBATM_PACKAGE_MAINTAINER}\".")
endif()
if(WEBATM_PACKAGE_VENDOR STREQUAL "" OR WEBATM_PACKAGE_VENDOR MATCHES "[\"\\\r\n]")
  message(FATAL_ERROR "WEBATM_PACKAGE_VENDOR must be a name without quotes, backslashes or line breaks.")
endif()
if(NOT WEBATM_CHANGELOG_DATE MATCHES
   "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9][0-9][0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "WEBATM_PACKAGE_DATE must read as \"Fri, 18 Dec 2026 12:00:00 +0000\" "
                      "(the changelog's date form), not \"${WEBATM_PACKAGE_DATE}\".")
endif()

set(CPACK_PACKAGE_NAME webatm)
set(CPACK_PACKAGE_VERSION ${WEBATM_VERSION})
set(CPACK_PACKAGE_VENDOR "${WEBATM_PACKAGE_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${WEBATM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chip card service for the bank's web ATM pages")
set(CPACK_PACKAGE_DESCRIPTION "Lets the bank's web ATM pages use the customer's financial chip card in a
PC/SC card reader: the NPAPI plug-in for browsers that still load plug-ins,
and for today's browsers (Chromium, Google Chrome, Microsoft Edge, Firefox)
the native messaging host with its browser extension.")
set(CPACK_GENERATOR DEB)
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the libraries found by dpkg-shlibdeps: the smart card service and
# the font of the windows' Chinese texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pcscd, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium | firefox-esr")

set(package_dir ${CMAKE_BINARY_DIR}/package)
set(WEBATM_PACKAGE_HOST_DIR ${CMAKE_INSTALL_PREFIX}/${WEBATM_HOST_INSTALL_DIR})
# The extension offered to the browsers (cmake/ExtensionOffer.cmake):
# Firefox's policy entry names the signed add-on the package holds, else the
# store's; the maintainer scripts merge it with jq, made for JSON and small,
# where nothing the package needs already reads JSON.
set(WEBATM_FIREFOX_INSTALL_URL "${WEBATM_FIREFOX_EXTENSION_URL}")
if(WEBATM_FIREFOX_XPI_NAME)
  set(WEBATM_FIREFOX_INSTALL_URL "file://${WEBATM_PACKAGE_HOST_DIR}/extension/${WEBATM_FIREFOX_XPI_NAME}")
endif()
if(WEBATM_FIREFOX_INSTALL_URL)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", jq")
endif()
# cpack refuses a package without the .crx (packaging/cpack_project.cmake).
if(WEBATM_CHROMIUM_CRX)
  set(CPACK_WEBATM_OFFERS_CRX ON)
endif()
configure_file(${CMAKE_SOURCE_DIR}/packaging/prerm.in ${package_dir}/prerm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_SOURCE_DIR}/packaging/postinst.in ${package_dir}/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_SOURCE_DIR}/packaging/postrm.in ${package_dir}/postrm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(WRITE ${package_dir}/conffiles "/etc/chromium/native-messaging-hosts/${WEBATM_NATIVE_HOST_NAME}.json\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_dir}/postinst ${package_dir}/prerm ${package_dir}/postrm
    ${package_dir}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The package's own documents: copyright and changelog (gzip -9n, as Debian
# wants them), only in the package.
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${package_dir}/changelog @ONLY)
string(TIMESTAMP WEBATM_PACKAGE_YEAR "%Y" UTC)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${package_dir}/copyright @ONLY)
add_custom_command(OUTPUT ${package_dir}/changelog.gz
  COMMAND gzip -9nc ${package_dir}/changelog > ${package_dir}/changelog.gz
  DEPENDS ${package_dir}/changelog)
add_custom_target(webatm_package_docs ALL DEPENDS ${package_dir}/changelog.gz)
install(FILES ${package_dir}/copyright ${package_dir}/changelog.gz
        DESTINATION /usr/share/doc/${CPACK_PACKAGE_NAME} COMPONENT package_docs EXCLUDE_FROM_ALL)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified package_docs)
# What cpack refuses to package: a development build, and the development
# settings in any build (their names only: the key stays out of the cpack
# configuration).
set(CPACK_WEBATM_CUSTOMER_BUILD ${WEBATM_CUSTOMER_BUILD})
set(CPACK_WEBATM_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_WEBATM_TEST_TOOLKIT ${WEBATM_TEST_TOOLKIT})
set(CPACK_WEBATM_DEVELOPMENT_SETTINGS "")
foreach(setting ALLOW_HOST MAC_KEY MAC_CHAIN CHROMIUM_EXTENSION_ID FIREFOX_EXTENSION_ID)
  if(WEBATM_${setting} STREQUAL WEBATM_DEV_${setting})
    list(APPEND CPACK_WEBATM_DEVELOPMENT_SETTINGS WEBATM_${setting})
  endif()
endforeach()
# The package's install runs the manifests' script in its Debian form.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack_project.cmake)
include(CPack)
