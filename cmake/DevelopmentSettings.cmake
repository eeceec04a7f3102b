# DEVELOPMENT ONLY. These values are used by Debug builds, the tests and the
# demo when no value is given on the command line. They are known to everyone
# who reads this repository and must never reach a bank's customers: a
# Release build refuses to configure without the bank's own values.
set(WEBATM_DEV_ALLOW_HOST "webatm.bank.example")
set(WEBATM_DEV_MAC_KEY "DevOnlyMacKey016")
set(WEBATM_DEV_MAC_CHAIN "DevOnlyChain0016")
