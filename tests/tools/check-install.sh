#!/usr/bin/env bash
# Installs a build into a scratch prefix, then checks the layout, the desktop
# entry and the AppStream file with their validators, the man page, and that
# the installed sarnith-cli finds the installed stub through the helper rule.
# Usage: check-install.sh BUILD-DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/sarnith-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
fail() { echo "check-install: $*" >&2; failed=1; }

desktop=share/applications/com.vantrel.sarnith.desktop
metainfo=share/metainfo/com.vantrel.sarnith.metainfo.xml
expected=(
  bin/sarnith bin/sarnith-cli
  libexec/sarnith/extract.exe libexec/sarnith/cabarc
  share/sarnith/help/index.html share/sarnith/help/1001.html
  "$desktop" "$metainfo" share/man/man1/sarnith-cli.1
  share/icons/hicolor/scalable/apps/sarnith.svg
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/sarnith.png")
done
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
for program in bin/sarnith bin/sarnith-cli libexec/sarnith/extract.exe libexec/sarnith/cabarc; do
  [ -x "$prefix/$program" ] || fail "not executable: $program"
done

desktop-file-validate "$prefix/$desktop" || fail "desktop-file-validate refused $desktop"
appstreamcli validate --no-net --pedantic "$prefix/$metainfo" >/dev/null \
  || fail "appstreamcli refused $metainfo"
# The menu entry starts sarnith where the installed stub is.
grep -qx 'Path=/.*/libexec/sarnith' "$prefix/$desktop" || fail "no Path= to libexec/sarnith in $desktop"
warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/sarnith-cli.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page: $warnings"

# The installed command line takes the installed stub by default, and the
# program it makes unpacks.
mkdir "$prefix/work" "$prefix/out"
echo "installed" >"$prefix/work/a.txt"
"$prefix/bin/sarnith-cli" compress --name pkg --dir "$prefix/work" --self-extracting "$prefix/work/a.txt" \
  || fail "sarnith-cli compress failed"
stub="$prefix/libexec/sarnith/extract.exe"
cmp -s -n "$(stat -c %s "$stub")" "$stub" "$prefix/work/pkg.exe" || fail "pkg.exe does not begin with the installed stub"
(cd "$prefix/out" && ../work/pkg.exe >/dev/null) || fail "pkg.exe did not unpack"
cmp -s "$prefix/work/a.txt" "$prefix/out/a.txt" || fail "pkg.exe unpacked other bytes"

exit "$failed"
