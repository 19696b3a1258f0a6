#!/bin/sh
# Checks that the JNI library exports only JNI_OnLoad, the bridge entry and the
# lifecycle entries, and links no desktop library (SDL, X11, Wayland).
# Usage: check_exports.sh <libtinytown.so>
lib="$1"
NM="${NM:-nm}"; READELF="${READELF:-readelf}"
exports=$("$NM" -D --defined-only "$lib" | awk '{print $3}' | sort)
p=Java_net_kelpoworks_TinyTownTales
want=$(printf '%s\n' JNI_OnLoad ${p}_AndroidNDKHelper_CPPNativeCallHandler \
  ${p}_TinyTownNative_nativeStart ${p}_TinyTownNative_nativeResize ${p}_TinyTownNative_nativeFrame \
  ${p}_TinyTownNative_nativeTouch ${p}_TinyTownNative_nativeBack ${p}_TinyTownNative_nativePause \
  ${p}_TinyTownNative_nativeResume ${p}_TinyTownNative_nativeSetBufferAge | sort)
if [ "$exports" != "$want" ]; then
  echo "FAIL exports of $lib:" >&2
  echo "$exports" | head -20 >&2
  exit 1
fi
needed=$("$READELF" -d "$lib" | awk '/NEEDED/ {print $5}')
if echo "$needed" | grep -Eiq 'sdl|x11|xcb|wayland'; then
  echo "FAIL $lib links desktop libraries:" >&2
  echo "$needed" >&2
  exit 1
fi
echo "ok $lib exports $(echo "$exports" | wc -l) symbols; needs: $(echo $needed)"
