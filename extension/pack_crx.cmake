# Packs and signs the unpacked Chromium extension SOURCE into the .crx OUT
# with Chromium's own packer and the private key KEY, in the throw-away
# folder WORK (Chromium names the .crx after the folder it packs and wants
# a profile of its own). Packing loads no page: no sandbox is needed.
#   cmake -DCHROMIUM=chromium -DSOURCE=dir -DKEY=key.pem -DWORK=dir -DOUT=file.crx -P pack_crx.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SOURCE}/ DESTINATION ${WORK}/extension)
execute_process(COMMAND ${CHROMIUM} --no-sandbox --user-data-dir=${WORK}/profile
                        --pack-extension=${WORK}/extension --pack-extension-key=${KEY}
                RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed OR NOT EXISTS ${WORK}/extension.crx)
  message(FATAL_ERROR "Chromium did not pack the extension: ${out}")
endif()
file(COPY_FILE ${WORK}/extension.crx ${OUT})
file(REMOVE_RECURSE ${WORK})
