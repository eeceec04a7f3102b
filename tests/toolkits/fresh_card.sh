# Sourced: fresh_card puts a fresh default card (PIN 123456) in the reader,
# since an earlier test may have left the card pulled, swapped or with tries
# used up. Environment (webatm_use_pcscd): WEBATM_CARDSIM_CTL,
# WEBATM_E2E_CONTROL, WEBATM_E2E_READER, WEBATM_E2E_PROFILES, and
# WEBATM_PCSC_WAIT (the harness's webatm-pcsc-wait).
fresh_card() {
  "$WEBATM_CARDSIM_CTL" "$WEBATM_E2E_CONTROL" pull >/dev/null
  "$WEBATM_PCSC_WAIT" --timeout 10 --absent "$WEBATM_E2E_READER"
  "$WEBATM_CARDSIM_CTL" "$WEBATM_E2E_CONTROL" insert "$WEBATM_E2E_PROFILES/default.card" >/dev/null
  "$WEBATM_PCSC_WAIT" --timeout 10 --present "$WEBATM_E2E_READER"
}
