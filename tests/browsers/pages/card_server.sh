#!/bin/bash
# The stand-in's server for pages/events.html: the page asks it to move the
# emulated card or to restart pcscd, at the moment it chooses.
#   card_server.sh METHOD URL BODY   (URL ending in /pull, /insert or /restart)
# Needs WEBATM_CARDSIM_CTL and WEBATM_E2E_CONTROL (the pcscd fixture's), and
# for /restart WEBATM_TEST_HARNESS and WEBATM_TEST_WAIT_TOOL.
url=$2
case "$url" in
  */pull) "$WEBATM_CARDSIM_CTL" "$WEBATM_E2E_CONTROL" pull >/dev/null ;;
  */insert) "$WEBATM_CARDSIM_CTL" "$WEBATM_E2E_CONTROL" insert >/dev/null ;;
  */restart) "$WEBATM_TEST_HARNESS" restart-pcscd --dir "$(dirname "$WEBATM_E2E_CONTROL")" \
               --wait-tool "$WEBATM_TEST_WAIT_TOOL" >/dev/null ;;
  *) echo "card_server.sh: nothing at $url" >&2; exit 1 ;;
esac || exit 1
echo done
