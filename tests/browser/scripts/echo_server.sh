#!/bin/sh
# A page server for the tests: echoes the request; the address "broken"
# fails.
case $2 in
  *broken) echo "went wrong"; exit 3 ;;
esac
printf '%s %s [%s]' "$1" "$2" "$3"
