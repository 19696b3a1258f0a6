#!/bin/sh
# Usage: install_test.sh <cmake> <build dir> <scratch prefix>
set -eu
cmake="$1"; build="$2"; prefix="$3"
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for f in bin/tinytown lib/libtinytown.so share/tinytown/assets/splashLandKelpo.csb \
         share/tinytown/java/net/kelpoworks/TinyTownTales/AndroidNDKHelper.class; do
  [ -e "$prefix/$f" ] || { echo "FAIL not installed: $f" >&2; exit 1; }
done
"$prefix/bin/tinytown" --no-render --fast --quit-after 1 --writable "$prefix/data"
"$prefix/bin/tinytown" --version | grep -q '^tinytown [0-9]'
