#!/usr/bin/env bash
# Installs the build tree into a scratch root and checks that the program, the
# desktop entries, the icon, the splash animation, the copyright file, and the
# demo (its launcher and the virtual instrument, off the PATH) land in their
# places: the animation where the installed program looks for it, the demo's
# launcher where its desktop entry points.
set -euo pipefail
build=$1 prefix=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" >/dev/null
status=0
fail() { echo "$*"; status=1; }
for f in bin/scopelet bin/scopelet-cli share/man/man1/scopelet-cli.1 \
         lib/scopelet/scopelet-instrument lib/scopelet/scopelet-demo \
         share/applications/scopelet.desktop share/applications/scopelet-demo.desktop \
         share/icons/hicolor/scalable/apps/scopelet.svg share/scopelet/search1.gif \
         share/doc/scopelet/copyright; do
  [[ -s "$root$prefix/$f" ]] || fail "missing: $prefix/$f"
done
for f in bin/scopelet bin/scopelet-cli lib/scopelet/scopelet-instrument lib/scopelet/scopelet-demo; do
  [[ -x "$root$prefix/$f" ]] || fail "not executable: $prefix/$f"
done
# Only the program and its command-line twin are on the PATH.
[[ ! -e "$root$prefix/bin/scopelet-instrument" ]] || fail "the virtual instrument is on the PATH"

# The installed program reads the animation relative to its own directory.
if ! grep -aq "\.\./share/scopelet/search1\.gif" "$root$prefix/bin/scopelet"; then
  fail "the program does not look for its animation in ../share/scopelet beside its bin directory"
fi

grep -q '^Exec=scopelet$' "$root$prefix/share/applications/scopelet.desktop" || fail "bad desktop entry"
demo_entry="$root$prefix/share/applications/scopelet-demo.desktop"
grep -qx 'Name=Scopelet demo (virtual instrument)' "$demo_entry" || fail "the demo's entry has the wrong name"
exec_line=$(sed -n 's/^Exec=//p' "$demo_entry")
[[ "$exec_line" == "$prefix/lib/scopelet/scopelet-demo" ]] \
  || fail "the demo's entry runs '$exec_line', not $prefix/lib/scopelet/scopelet-demo"

grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root$prefix/share/doc/scopelet/copyright" || fail "the copyright file is not in Debian's format"

# The demo's launcher, as installed: it must find the installed program
# (replaced here by a stand-in that reports what it was given) and the
# instrument, attach the program to the instrument's port directory, and
# end the instrument and remove the directory when the program ends.
cat >"$root$prefix/bin/scopelet" <<'STANDIN'
#!/bin/sh
echo "$SCOPELET_PORT_DIR" >"$SCOPELET_TEST_REPORT"
# A character device behind the entry: the instrument's pseudo-terminal.
[ -c "$SCOPELET_PORT_DIR/scope" ] && exit 7
exit 9
STANDIN
launcher_status=0
SCOPELET_TEST_REPORT="$root/report" timeout 120 "$root$prefix/lib/scopelet/scopelet-demo" \
  2>"$root/launcher.err" || launcher_status=$?
if [[ $launcher_status -ne 7 ]]; then
  fail "the demo's launcher did not attach the program to the instrument (status $launcher_status)"
  cat "$root/launcher.err"
fi
portdir=$(cat "$root/report" 2>/dev/null || true)
[[ -n "$portdir" && ! -e "$portdir" ]] || fail "the demo's port directory '$portdir' was left behind"
if pgrep -f "$root$prefix/lib/scopelet/scopelet-instrument" >/dev/null; then
  fail "the demo's launcher left the instrument running"
fi
exit $status
