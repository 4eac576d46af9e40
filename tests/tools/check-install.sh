#!/usr/bin/env bash
# Installs a build into a scratch prefix, then checks the layout, the desktop
# entry and the AppStream file with their validators, the man page, the
# Debian package's declared dependencies, and that the installed sarnith-cli
# and sarnith, started in an empty folder, find the installed stub through the
# helper rule and make self-extracting programs that unpack.
# Usage: check-install.sh BUILD-DIR WINDOW-DRIVER
# (WINDOW-DRIVER: the library that drives sarnith's windows, WindowDriver.cpp)
set -euo pipefail
build=$1
driver=$(realpath "$2")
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
  "$desktop" "$metainfo" share/man/man1/sarnith.1.gz share/man/man1/sarnith-cli.1.gz
  share/doc/sarnith/copyright share/doc/sarnith/changelog.gz share/lintian/overrides/sarnith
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
# The menu entry starts sarnith in the user's home folder, where the file
# dialogs then open: no Path= of its own.
! grep -q '^Path=' "$prefix/$desktop" || fail "$desktop sets Path="
for page in sarnith.1.gz sarnith-cli.1.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done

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

# A build with the Windows programs installs the Windows stub beside the
# Linux one, and the installed command line takes it for the Windows target.
if grep -Eq '^SARNITH_WINDOWS_BUILD:PATH=.+' "$build/CMakeCache.txt"; then
  winstub="$prefix/libexec/sarnith/extract-windows.exe"
  [ -f "$winstub" ] || fail "not installed: libexec/sarnith/extract-windows.exe"
  "$prefix/bin/sarnith-cli" compress --name winpkg --dir "$prefix/work" --self-extracting --target windows \
    "$prefix/work/a.txt" || fail "sarnith-cli compress --target windows failed"
  cmp -s -n "$(stat -c %s "$winstub")" "$winstub" "$prefix/work/winpkg.exe" \
    || fail "winpkg.exe does not begin with the installed Windows stub"
  # ... and SETUP.EXE for Windows end users, which package --target windows writes.
  winsetup="$prefix/libexec/sarnith/setup-win.exe"
  [ -f "$winsetup" ] || fail "not installed: libexec/sarnith/setup-win.exe"
  mkdir "$prefix/winpackage"
  echo "read me" >"$prefix/winpackage/readme.txt"
  echo "sixteen chars ok" >"$prefix/pass"
  "$prefix/bin/sarnith-cli" package -q --target windows --name demo --dir "$prefix/winpackage" \
    --pass-file "$prefix/pass" "$prefix/work/a.txt" || fail "sarnith-cli package --target windows failed"
  cmp -s "$winsetup" "$prefix/winpackage/SETUP.EXE" || fail "the package's SETUP.EXE is not the installed Windows one"
fi

# The installed sarnith, started in an empty folder, takes the installed stub
# too: driven through its windows, it makes a program that unpacks.
mkdir "$prefix/empty" "$prefix/gui" "$prefix/gui-out" "$prefix/home"
mkdir -m 700 "$prefix/run"
echo "from the window" >"$prefix/gui/b.txt"
(cd "$prefix/empty" && env -u XDG_CONFIG_HOME LD_PRELOAD="$driver" QT_QPA_PLATFORM=offscreen \
   SARNITH_DRIVE_NAME=pkg SARNITH_DRIVE_DIR="$prefix/gui" SARNITH_DRIVE_FILE="$prefix/gui/b.txt" \
   HOME="$prefix/home" XDG_RUNTIME_DIR="$prefix/run" timeout 120 "$prefix/bin/sarnith" /noquery) \
  || fail "the installed sarnith did not finish its run"
cmp -s -n "$(stat -c %s "$stub")" "$stub" "$prefix/gui/pkg.exe" || fail "sarnith's pkg.exe does not begin with the installed stub"
(cd "$prefix/gui-out" && ../gui/pkg.exe >/dev/null) || fail "sarnith's pkg.exe did not unpack"
cmp -s "$prefix/gui/b.txt" "$prefix/gui-out/b.txt" || fail "sarnith's pkg.exe unpacked other bytes"
[ -z "$(find "$prefix/empty" -mindepth 1 -print -quit)" ] || fail "sarnith wrote into the folder it started in"

# What the package declares it needs: the Qt plugins loaded at run time and
# the icon theme the windows fall back on.
declared=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_DEPENDS "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
for package in qt6-qpa-plugins libqt6svg6 adwaita-icon-theme; do
  case ", $declared," in
    *", $package,"*) ;;
    *) fail "the package does not declare $package (Depends: $declared)" ;;
  esac
done

exit "$failed"
