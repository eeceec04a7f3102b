# Makes the extension for one browser family from the one description
# manifest.json.in: its "both" members with those of the family's own
# section, the build settings filled in, and the sources and config.js beside it.
#   cmake -DFAMILY=chromium|firefox -DSOURCE_DIR=dir -DICONS=dir -DOUT=dir -DVARIABLES=file -P make_extension.cmake
# VARIABLES holds the settings as "set(NAME VALUE)" lines.
include(${VARIABLES})
# A URL's host name is always lower case, and the browsers compare the
# content script's pattern and our worker its list with case: the setting
# is folded here, as the core's check ignores case.
string(TOLOWER "${WEBATM_ALLOW_HOST}" WEBATM_ALLOW_HOST)
file(READ ${SOURCE_DIR}/manifest.json.in description)
string(CONFIGURE "${description}" description @ONLY)
string(JSON manifest GET "${description}" both)
string(JSON family_length LENGTH "${description}" ${FAMILY})
math(EXPR last "${family_length} - 1")
foreach(i RANGE ${last})
  string(JSON member MEMBER "${description}" ${FAMILY} ${i})
  string(JSON value GET "${description}" ${FAMILY} ${member})
  string(JSON type TYPE "${description}" ${FAMILY} ${member})
  # Chromium's key is left out where the build has none.
  if(member STREQUAL "key" AND value STREQUAL "")
    continue()
  endif()
  if(type STREQUAL "STRING")
    string(JSON manifest SET "${manifest}" ${member} "\"${value}\"")
  else()
    string(JSON manifest SET "${manifest}" ${member} "${value}")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/manifest.json "${manifest}\n")
configure_file(${SOURCE_DIR}/config.js.in ${OUT}/config.js @ONLY)
file(COPY ${SOURCE_DIR}/background.js ${SOURCE_DIR}/content.js DESTINATION ${OUT})
# The extension's own page, and the icons the build made.
file(GLOB page_files ${SOURCE_DIR}/page/*)
file(COPY ${page_files} DESTINATION ${OUT})
file(GLOB icon_files ${ICONS}/icon-*.png)
file(COPY ${icon_files} DESTINATION ${OUT}/icons)
