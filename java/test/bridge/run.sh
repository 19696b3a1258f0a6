#!/bin/sh
# Runs the bridge harness and checks from its standard error that loading the
# game library ran the native init hook exactly once.
# Usage: run.sh <java> <library dir> <class dir> <stderr file>
java="$1"; libs="$2"; classes="$3"; err="$4"
"$java" -Xcheck:jni -Djava.library.path="$libs" -cp "$classes" tt.bridgetest.BridgeHarness 2>"$err"
rc=$?
cat "$err" >&2
n=$(grep -c 'native init: creating the application' "$err")
if [ "$n" != 1 ]; then
  echo "FAIL loading the library ran the native init hook $n times" >&2
  exit 1
fi
exit $rc
