#!/usr/bin/env bash
# Unpacking and listing a cabinet: our self-extractor stub and cabarc against
# cabextract, on one MSZIP cabinet made by gcab. Usage: compare.sh BIN_DIR
set -euo pipefail
bin=$(readlink -f "${1:?usage: compare.sh BIN_DIR}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir src
# Text-like data (compresses several times) and random data (does not compress).
for i in 1 2 3 4; do
  awk -v seed="$i" 'BEGIN { srand(seed); for (n = 0; n < 400000; n++)
    printf "%08d record %d of set %d, value %.6f, state %s\n", n, int(rand() * 100000), seed, rand(),
           (rand() < 0.5 ? "open" : "closed") }' > "src/text$i.txt"
done
head -c 16000000 /dev/urandom > src/random.bin
(cd src && gcab -c -z ../bench.cab -- *)
cat "$bin/extract.exe" bench.cab > bench.exe
chmod +x bench.exe
size=$(du -b src | cut -f1)

measure() { # label, directory, command...
  local label=$1 dir=$2; shift 2
  rm -rf "$dir"; mkdir "$dir"
  local best=""
  for _ in 1 2 3; do
    rm -rf "${dir:?}"/*
    local t
    (cd "$dir" && /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>&1)
    t=$(tail -1 "$work/time")
    if [ -z "$best" ] || awk -v a="${t% *}" -v b="${best% *}" 'BEGIN{exit !(a<b)}'; then best=$t; fi
  done
  printf '  %-34s %7s s  %7s KiB max RSS\n' "$label" "${best% *}" "${best#* }"
}

echo "cabinet_reader: $(du -b bench.cab | cut -f1) byte MSZIP cabinet holding $size bytes (best of 3)"
measure "extract (sarnith stub, bench.exe)" out-stub ../bench.exe
measure "extract (cabextract -q)" out-cabextract cabextract -q ../bench.cab
measure "list (sarnith cabarc l)" out-list "$bin/cabarc" l ../bench.cab
measure "list (cabextract -l)" out-list cabextract -l ../bench.cab
(cd out-stub && ../bench.exe >/dev/null) && (cd out-cabextract && cabextract -q ../bench.cab)
if diff -r out-stub out-cabextract >/dev/null && diff -r out-stub src >/dev/null; then
  echo "  unpacked files identical to the originals and to cabextract's"
else
  echo "  MISMATCH between unpacked files" >&2
  exit 1
fi
