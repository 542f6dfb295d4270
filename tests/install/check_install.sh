#!/usr/bin/env bash
# Installs the build tree into a scratch root and checks that the program, the
# virtual instrument, the desktop entry, the icon and the splash animation land
# in their places, the animation where the installed program looks for it.
set -euo pipefail
build=$1 prefix=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" >/dev/null
status=0
for f in bin/scopelet bin/scopelet-instrument share/applications/scopelet.desktop \
         share/icons/hicolor/scalable/apps/scopelet.svg share/scopelet/search1.gif; do
  if [[ ! -s "$root$prefix/$f" ]]; then echo "missing: $prefix/$f"; status=1; fi
done
# The installed program reads the animation by its absolute path.
if ! grep -aq "$prefix/share/scopelet/search1.gif" "$root$prefix/bin/scopelet"; then
  echo "the program does not look for its animation under $prefix/share/scopelet"; status=1
fi
grep -q '^Exec=scopelet$' "$root$prefix/share/applications/scopelet.desktop" || { echo "bad desktop entry"; status=1; }
exit $status
