#!/usr/bin/env bash
# SETUP.EXE for Windows driven through its windows as a person drives them,
# under wine on a virtual X display of its own (Xvfb) with xdotool: a pass
# phrase too short is refused and the dialog stays; a wrong one ends setup;
# the right one leads through the readme and the ready window to the install,
# whose progress window gives way to the completion message, and the files
# are in place under DESTDIR byte for byte; Escape cancels. Every run ends by
# itself and leaves no decrypted file in the temporary folder. With
# SARNITH_SHOTS set to a folder, the screen is saved there at each step.
# Usage: setup-windows-xvfb.sh BUILD-DIR WINDOWS-BUILD-DIR
set -euo pipefail
build=$(realpath "$1")
windows=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/sarnith-setupwin-XXXXXX")
# A prefix of its own: the desktop's display is chosen when a prefix's
# wineserver starts, and the headless tests' prefix has none.
export WINEPREFIX="$build/wine-prefix-windows" WINEDEBUG=-all
unset WAYLAND_DISPLAY
xvfb=""
setup=""
cleanup() {
  [ -z "$setup" ] || kill "$setup" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "setup-windows-xvfb: $*" >&2
  if [ -n "${SARNITH_SHOTS:-}" ] && [ -n "${DISPLAY:-}" ]; then
    local w
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
      xwd -id "$w" -silent >"$SARNITH_SHOTS/window-$w.xwd" 2>/dev/null || true
    done
  fi
  exit 1
}

# Waits up to 60 s for a condition given as a command.
until_true() {
  local deadline=$((SECONDS + 60))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
until_true test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY
mkdir -p "$WINEPREFIX"
wineserver -p60 </dev/null >/dev/null 2>&1 || true
wineboot -i >/dev/null 2>&1

nbsp=$'\xc2\xa0'
# The one visible window named `name` whose client height is `height`
# (dialogs widen to fit their lines, their heights are fixed).
window_found() { # name height
  local w
  for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    # A message box is small; the install's progress window (104) is not one.
    if [ "$HEIGHT" = "$2" ] || { [ "$2" = box ] && [ "$HEIGHT" -lt 200 ] && [ "$HEIGHT" != 104 ]; }; then
      found=$w
      return 0
    fi
  done
  return 1
}
wait_window() { # name height what
  found=""
  until_true window_found "$1" "$2" || fail "no $3"
  xdotool windowfocus "$found" 2>/dev/null || true
}
gone() { ! window_found "$1" "$2"; }
wait_gone() { until_true gone "$1" "$2" || fail "$3 is still there"; }
ended() { ! kill -0 "$setup" 2>/dev/null; }
wait_end() { # status
  until_true ended || fail "setup did not end"
  local status=0
  wait "$setup" || status=$?
  setup=""
  [ "$status" -eq "$1" ] || fail "setup ended with status $status"
}
no_secrets_left() {
  local left
  left=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -name 'sarnith-setup-*' 2>/dev/null)
  [ -z "$left" ] || fail "decrypted files left behind: $left"
}
shot() { # name
  [ -z "${SARNITH_SHOTS:-}" ] || import -window root "$SARNITH_SHOTS/$1.png" 2>/dev/null || true
}
start() {
  (cd "$work/pkg" && DESTDIR="Z:$(printf '%s' "$work/${1:-root}" | tr / "\\\\")" exec wine SETUP.EXE >/dev/null 2>&1) &
  setup=$!
  wait_window "$nbsp" 204 "pass phrase dialog"
  gate=$found
}

# ASCII: xdotool types other letters by remapping a key, which a loaded
# machine can lose (the gate's own test opens non-ASCII phrases).
phrase='correct horse battery staple'
mkdir -p "$work/src" "$work/pkg"
printf '%s\n' "$phrase" >"$work/src/pass"
printf 'one\n' >"$work/src/one.txt"
printf 'Read me first.\n' >"$work/pkg/readme.txt"
head -c 12000000 /dev/urandom >"$work/src/big.bin"
# The package as an author makes it for Windows end users: its SETUP.EXE is
# the cross build's, by way of the helper the main build carries.
(cd "$work/src" && "$build/bin/sarnith-cli" package --target windows --name pkg --dir "$work/pkg" --pass-file pass \
  -q one.txt big.bin)
cmp -s "$windows/bin/SETUP.EXE" "$work/pkg/SETUP.EXE" || fail "the package's SETUP.EXE is not the Windows setup program"

# Too short, then completed in the same field: the right phrase.
start
xdotool type --delay 80 "${phrase:0:15}"
xdotool key Return
wait_window "Secure Setup" box "message for a short pass phrase"
xdotool key Return
wait_gone "Secure Setup" box "the short pass phrase's message"
window_found "$nbsp" 204 || fail "the pass phrase dialog closed after a short pass phrase"
xdotool windowfocus "$gate" 2>/dev/null || true
xdotool type --delay 80 "${phrase:15}"
xdotool key Return
wait_window "Secure Setup" box "message that the pass phrase matched"
xdotool key Return
wait_window "$nbsp" 345 "readme window"
shot readme
xdotool key Return
wait_window "$nbsp" 99 "ready window"
shot ready
xdotool key Return
# The progress window (when it stays long enough to be seen), then the
# completion message naming where the files went.
if until_true window_found "Secure Setup" 104; then shot progress; fi
wait_window "Secure Setup" box "completion message"
shot completed
xdotool key Return
wait_end 0
no_secrets_left
cmp "$work/src/one.txt" "$work/root/myinstall/directory/one.txt" || fail "one.txt was not installed as it was"
cmp "$work/src/big.bin" "$work/root/myinstall/directory/big.bin" || fail "big.bin was not installed as it was"

# An install that fails (a folder where a file goes): the engine's failure,
# then setup's install error; only the title window is left.
mkdir -p "$work/blocked/myinstall/directory/one.txt"
start blocked
xdotool type --delay 80 "$phrase"
xdotool key Return
wait_window "Secure Setup" box "message that the pass phrase matched"
xdotool key Return
wait_window "$nbsp" 345 "readme window"
xdotool key Return
wait_window "$nbsp" 99 "ready window"
xdotool key Return
wait_window "Secure Setup" box "the engine's failure"
shot failure
failure=$found
xdotool key Return
# The next box has the same caption and size: it is another window.
another_box() { window_found "Secure Setup" box && [ "$found" != "$failure" ]; }
until_true another_box || fail "no install error after the engine's failure"
xdotool windowfocus "$found" 2>/dev/null || true
shot install-error
xdotool key Return
wait_gone "Secure Setup" box "the install error"
title=$(xdotool search --onlyvisible --name '^Secure Setup$' | head -n1)
xdotool windowfocus "$title" 2>/dev/null || true
xdotool key alt+F4
wait_end 0
no_secrets_left
[ -z "$(find "$work/blocked" -type f)" ] || fail "a file was installed by the failed install"

# A wrong pass phrase of a valid length: its message, then the end.
start
xdotool type --delay 80 'correct horse battery stapler'
xdotool key Return
wait_window "Secure Setup" box "message for a wrong pass phrase"
xdotool key Return
wait_end 0
no_secrets_left

# Escape is the dialog's Cancel.
start
xdotool key Escape
wait_end 0
no_secrets_left
echo "setup-windows-xvfb: all runs ended as expected"
