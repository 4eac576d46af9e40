#!/usr/bin/env bash
# LZX side by side with MSZIP and with another LZX encoder, in one run:
#   - sarnith-cli compress, MSZIP (libdeflate) and LZX (windows 2^16 and 2^21);
#   - gcab -c -n -z, MSZIP through zlib;
#   - wimcapture --compress=LZX (wimlib), with its 32 KiB chunks compressed
#     independently and with 1 MiB chunks: a yardstick for the size LZX can
#     reach, in a container of its own (not a cabinet);
# on the corpus of bench/corpus.sh and on a source tree (/usr/include). Each
# row shows the median wall time of RUNS alternating rounds (default 3), the
# size, and the size against sarnith's MSZIP. Every cabinet is read back by
# cabextract. The load average is printed first: figures taken above 1.5 are
# preliminary.
#   [RUNS=n] bench/cabinet/lzx_compare.sh BIN_DIR
set -euo pipefail
BIN_DIR=$(readlink -f "${1:?usage: lzx_compare.sh BIN_DIR}")
CLI="$BIN_DIR/sarnith-cli"
[ -x "$CLI" ] || { echo "lzx_compare.sh: no $CLI" >&2; exit 1; }
for tool in gcab cabextract wimcapture; do
  command -v "$tool" >/dev/null || { echo "lzx_compare.sh: $tool is not installed" >&2; exit 1; }
done
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "lzx_compare.sh: $TIME is not installed" >&2; exit 1; }
RUNS=${RUNS:-3}

# shellcheck source=bench/corpus.sh
source "$(dirname "$(readlink -f "$0")")/../corpus.sh"
OUT=$(mktemp -d "$TMP/sarnith-lzx-bench-XXXXXX")
trap 'rm -rf "$OUT"' EXIT

measure() { # LOG COMMAND...: appends the wall seconds to LOG
  local log=$1; shift
  sync
  "$TIME" -f "%e" -o "$OUT/time" "$@" >/dev/null 2>"$OUT/err" \
    || { echo "lzx_compare.sh: $* failed:" >&2; cat "$OUT/err" >&2; exit 1; }
  cat "$OUT/time" >> "$OUT/$log.log"
}
median() { sort -n "$OUT/$1.log" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
size() { stat -c %s "$1"; }
readable() {
  cabextract -t -q "$1" >/dev/null 2>&1 || { echo "lzx_compare.sh: cabextract rejects $1" >&2; exit 1; }
}

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); medians of $RUNS alternating runs"

# compare NAME DIR: every regular file below DIR
compare() {
  local name=$1 dir=$2
  local files=()
  mapfile -d '' files < <(find "$dir" -type f -print0 | sort -z)
  rm -f "$OUT"/*.log
  # wimcapture takes a directory: the same files, hard-linked when they can be.
  rm -rf "$OUT/tree"
  mkdir "$OUT/tree"
  local i=0
  for f in "${files[@]}"; do
    i=$((i + 1))
    ln "$f" "$OUT/tree/$i" 2>/dev/null || cp "$f" "$OUT/tree/$i"
  done
  for ((run = 1; run <= RUNS; run++)); do
    measure mszip "$CLI" compress -q --name mszip --dir "$OUT" "${files[@]}"
    measure lzx16 "$CLI" compress -q --compression lzx:16 --name lzx16 --dir "$OUT" "${files[@]}"
    measure lzx21 "$CLI" compress -q --compression lzx:21 --name lzx21 --dir "$OUT" "${files[@]}"
    measure gcab gcab -c -n -z "$OUT/gcab.cab" "${files[@]}"
    rm -f "$OUT/wim32k.wim" "$OUT/wim1m.wim"
    measure wim32k wimcapture "$OUT/tree" "$OUT/wim32k.wim" --compress=LZX --chunk-size=32768 --threads=2
    measure wim1m wimcapture "$OUT/tree" "$OUT/wim1m.wim" --compress=LZX --chunk-size=1048576 --threads=2
  done
  for cab in mszip lzx16 lzx21 gcab; do readable "$OUT/$cab.cab"; done
  local base
  base=$(size "$OUT/mszip.cab")
  printf '\n%s: %d files, %d MiB\n' "$name" "${#files[@]}" $(($(du -cbL "${files[@]}" | tail -1 | cut -f1) / 1048576))
  printf '  %-40s %8s %14s %8s\n' "" "wall s" "bytes" "/ MSZIP"
  row() { printf '  %-40s %8s %14s %8.3f\n' "$1" "$(median "$2")" "$(size "$3")" "$(echo "$(size "$3") / $base" | bc -l)"; }
  row "sarnith MSZIP (libdeflate)" mszip "$OUT/mszip.cab"
  row "sarnith LZX, window 2^16" lzx16 "$OUT/lzx16.cab"
  row "sarnith LZX, window 2^21" lzx21 "$OUT/lzx21.cab"
  row "gcab -z (MSZIP, zlib)" gcab "$OUT/gcab.cab"
  row "wimcapture LZX, 32 KiB chunks, 2 threads" wim32k "$OUT/wim32k.wim"
  row "wimcapture LZX, 1 MiB chunks, 2 threads" wim1m "$OUT/wim1m.wim"
  rm -rf "$OUT/tree" "$OUT"/*.cab "$OUT"/*.wim
}

compare corpus "$CORPUS"
compare "source tree (/usr/include)" /usr/include
