#!/bin/sh
# The native host between two recorders, for a test of what crosses between
# the extension and the host: every byte the browser writes to the host is
# appended to WEBATM_RECORD_DIR/to-host, every byte the host writes back to
# WEBATM_RECORD_DIR/from-host, and the host's standard error to
# WEBATM_RECORD_DIR/host-stderr. WEBATM_RECORDED_HOST is the host.
set -eu
dir=${WEBATM_RECORD_DIR:?}
tee -a "$dir/to-host" | "${WEBATM_RECORDED_HOST:?}" "$@" 2>>"$dir/host-stderr" | tee -a "$dir/from-host"
