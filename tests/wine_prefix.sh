#!/bin/sh
# Makes the Wine prefix the Windows build's tests run in, and leaves its
# server running for the whole test run.
#
# Wine's first start in a new prefix failed once on a fresh machine ("could
# not load kernel32.dll") and never again on the same prefix made anew: a
# prefix that failed is stopped, removed and made again, three times at
# most, so that a failure left is one that lasts.
set -u
prefix=$1
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY=
for attempt in 1 2 3; do
  if wineboot --init && wineserver -w; then
    exec wineserver -p </dev/null >/dev/null 2>&1
  fi
  echo "wine_prefix: making the prefix failed (attempt $attempt of 3)" >&2
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$prefix"
done
exit 1
