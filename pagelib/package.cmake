# The page library as an npm package: its files staged in OUT with the
# build's version (package.json's "version" and the library's VERSION),
# then packed by `npm pack` into OUT/webatm-pagelib-VERSION.tgz.
#   cmake -DSOURCE=pagelib -DOUT=DIR -DVERSION=1.0.0 -DNPM=npm -P package.cmake
# With -DMODE=check it only checks that the source's versions are VERSION.
file(READ ${SOURCE}/package.json manifest)
file(READ ${SOURCE}/webatm.js library)
set(version_line_pattern "export const VERSION = '[^']*';")
set(manifest_pattern "\"version\": \"[^\"]*\"")
string(REGEX MATCH "${version_line_pattern}" version_line "${library}")
string(REGEX MATCH "${manifest_pattern}" manifest_version "${manifest}")
if(MODE STREQUAL "check")
  if(NOT version_line STREQUAL "export const VERSION = '${VERSION}';" OR
     NOT manifest_version STREQUAL "\"version\": \"${VERSION}\"")
    message(FATAL_ERROR "pagelib: webatm.js (${version_line}) and package.json (${manifest_version}) "
                        "must both give the project's version ${VERSION}")
  endif()
  message(STATUS "pagelib: webatm.js and package.json give the project's version ${VERSION}")
  return()
endif()
file(REMOVE_RECURSE ${OUT}/package)
file(MAKE_DIRECTORY ${OUT}/package)
string(REGEX REPLACE "${manifest_pattern}" "\"version\": \"${VERSION}\"" manifest "${manifest}")
string(REGEX REPLACE "${version_line_pattern}" "export const VERSION = '${VERSION}';" library "${library}")
file(WRITE ${OUT}/package/package.json "${manifest}")
file(WRITE ${OUT}/package/webatm.js "${library}")
file(COPY ${SOURCE}/webatm.d.ts ${SOURCE}/README.md DESTINATION ${OUT}/package)
file(GLOB old_archives ${OUT}/webatm-pagelib-*.tgz)
if(old_archives)
  file(REMOVE ${old_archives})
endif()
execute_process(COMMAND ${NPM} pack --silent --pack-destination ${OUT}
                WORKING_DIRECTORY ${OUT}/package RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm pack failed (${status})")
endif()
