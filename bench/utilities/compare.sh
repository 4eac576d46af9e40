#!/usr/bin/env bash
# The cabinet search: `sarnith-cli search ROOT` against the find command that
# gives the same list, on generated trees of 20,000 and 200,000 entries and on
# /usr, all warm (each tree is walked once before it is timed).
# Usage: compare.sh BIN_DIR
set -euo pipefail
bin=$(readlink -f "${1:?usage: compare.sh BIN_DIR}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree of `entries` entries: folders of 100 entries each, nested three deep,
# one file in 20 a cabinet in varying case, and hidden folders that both
# searches must leave out.
make_tree() { # root, entries
  python3 - "$1" "$2" <<'PY'
import os, sys
root, entries = sys.argv[1], int(sys.argv[2])
made = 0
folder = 0
while made < entries:
    path = os.path.join(root, "d%03d" % (folder // 100), "e%02d" % (folder % 100))
    if folder % 50 == 7:
        path = os.path.join(path, ".hidden")
    os.makedirs(path, exist_ok=True)
    made += 1
    for i in range(99):
        name = ("pack%d.CAB" if i % 40 == 0 else "pack%d.cab" if i % 20 == 0 else "file%d.txt") % i
        open(os.path.join(path, name), "w").close()
        made += 1
    folder += 1
PY
}

peer() { find "$1" -xdev -name '.*' -type d -prune -o -type f -iname '*.cab' -print; }
ours() { "$bin/sarnith-cli" search "$1"; }

measure() { # label, command...
  local label=$1 best=""
  shift
  "$@" >/dev/null 2>&1 || true # warm the caches
  for _ in 1 2 3 4 5; do
    /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>&1 || true
    local t
    t=$(tail -1 "$work/time")
    if [ -z "$best" ] || awk -v a="${t% *}" -v b="${best% *}" 'BEGIN{exit !(a<b)}'; then best=$t; fi
  done
  printf '  %-44s %6s s  %7s KiB max RSS\n' "$label" "${best% *}" "${best#* }"
}

compare() { # title, root
  local root=$2
  local count
  count=$(find "$root" -xdev | wc -l)
  echo "search: $1, $count entries (best of 5, warm)"
  measure "sarnith-cli search" "$bin/sarnith-cli" search "$root"
  measure "find -xdev -prune .* -type f -iname '*.cab'" \
    find "$root" -xdev -name '.*' -type d -prune -o -type f -iname '*.cab' -print
  if diff <(ours "$root" 2>/dev/null | sort) <(peer "$root" 2>/dev/null | sort) >"$work/diff"; then
    echo "  same $(ours "$root" 2>/dev/null | wc -l) cabinets found by both"
  else
    # find -xdev enters bind mounts of the same device, which the search leaves.
    echo "  the lists differ:"
    sed 's/^/    /' "$work/diff" | head -10
  fi
}

for size in 20000 200000; do
  mkdir "$work/tree$size"
  make_tree "$work/tree$size" "$size"
  compare "generated tree" "$work/tree$size"
  rm -rf "$work/tree$size"
done
compare "/usr" /usr
