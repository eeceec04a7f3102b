# DEVELOPMENT ONLY. These values are used by Debug builds, the tests and the
# demo when no value is given on the command line. They are known to everyone
# who reads this repository and must never reach a bank's customers: a
# build for customers (every build but a Debug one, or one for tests)
# refuses to configure without the bank's own values, and cpack refuses to
# package a build that holds these.
set(WEBATM_DEV_ALLOW_HOST "webatm.bank.example")
set(WEBATM_DEV_MAC_KEY "DevOnlyMacKey016")
set(WEBATM_DEV_MAC_CHAIN "DevOnlyChain0016")
# The browser extension's ids, which the native messaging manifests allow:
# Chromium's comes from the public key in the extension's manifest (its
# private key exists nowhere; a loaded unpacked extension needs none), and
# Firefox's is the extension's own.
set(WEBATM_DEV_CHROMIUM_EXTENSION_KEY "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAm/gtvCJuoB5F3WmRp+U9QBgAXmELwpJnDQ+eJil0IuNIKeykr7iV7xvMxOlnd6GYdkM2h/CtqstOwj7iT60Wm57gzMR9ZYiIaJeR09kWzuf1QpXKJPJPtp/NPI1QMPY0SIOGnPHtjUNjr2Wg5GJm8kJXEAUeB8+e6hasIZd1XcvTDrxuh6B4vx8BTaj9RsP0CNLBXyI3mp22LSAN+RDbhMQsE282REbOpFONSD/yEPE6QhAzuT6c26N/4tkGBEdWokVFi5sFJALIjyOEF5Foo4qUJmR6p9wBEXoj7s7aTE4DaYKLuWXImwmepLD3lpZxyiGonyYpk58SRrWwgEGUwQIDAQAB")
set(WEBATM_DEV_CHROMIUM_EXTENSION_ID "lnmhnknnklbcifolplebjlagkagaomee")
set(WEBATM_DEV_FIREFOX_EXTENSION_ID "webatm-dev@webatm.bank.example")
