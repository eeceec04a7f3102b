# A command run beside a pcscd of its own with the emulated PIN-pad reader
# (run-with-pinpad.sh):
#   webatm_pinpad_command(VAR DIR) sets VAR to the runner and its options,
#   to be followed by the program and its arguments.
include(${CMAKE_SOURCE_DIR}/tests/e2e/harness/PcscdHarness.cmake)
function(webatm_pinpad_command var dir)
  set(${var}
    ${CMAKE_SOURCE_DIR}/tests/e2e_pinpad/run-with-pinpad.sh
    --harness ${WEBATM_E2E_HARNESS} --dir ${dir}
    --cardsim $<TARGET_FILE:webatm-cardsim> --wait-tool $<TARGET_FILE:webatm-pcsc-wait>
    --profile ${WEBATM_E2E_PROFILE_DIR}/default.card --pinpad $<TARGET_FILE:ifdwebatmpinpad> --
    PARENT_SCOPE)
endfunction()
