#!/usr/bin/env bash
# Compresses with `sarnith-cli compress` and with `gcab -c -n -z` side by side,
# and prints each row with what the machine allows beside it:
#   - a corpus of about 300 MB (text, program libraries, already-compressed
#     files): wall time, cabinet size and peak memory of each;
#   - 50,000 small files (about 52 MB): wall time of each and of `tar c`, which
#     only reads them, plus the system calls per file (strace -c -f);
#   - one 2000 MiB file that compresses well: whether each stores it;
#   - the already-compressed part of the corpus with and without the check
#     that stores a block at once when a sample of it does not shrink.
# The tools take turns, RUNS rounds (default 3), and each row shows the median
# time and the largest peak memory. Every cabinet is read back by cabextract.
#   [RUNS=n] bench/cabinet/compare.sh BIN_DIR
# The corpus is the one of bench/corpus.sh; the other inputs are built once,
# in a fixed order, under $SARNITH_BENCH_DATA (default: $TMPDIR/sarnith-bench-data).
set -euo pipefail
BIN_DIR=$(readlink -f "${1:?usage: compare.sh BIN_DIR}")
CLI="$BIN_DIR/sarnith-cli"
[ -x "$CLI" ] || { echo "compare.sh: no $CLI" >&2; exit 1; }
for tool in gcab cabextract tar python3; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is not installed" >&2; exit 1; }
done
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "compare.sh: $TIME is not installed" >&2; exit 1; }
RUNS=${RUNS:-3}

# shellcheck source=bench/corpus.sh
source "$(dirname "$(readlink -f "$0")")/../corpus.sh"
DATA=${SARNITH_BENCH_DATA:-$TMP/sarnith-bench-data}
SMALL=$DATA/small
BIG=$DATA/big.bin

build_inputs() {
  mkdir -p "$DATA"
  python3 - "$DATA" <<'PY'
import os, sys

data = sys.argv[1]
MB = 1 << 20

def files(root, accept):
    found = []
    for base, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(base, name)
            if os.path.isfile(path) and not os.path.islink(path) and accept(name):
                found.append(path)
    return found

def read_all(paths, budget):
    out = bytearray()
    for path in paths:
        with open(path, 'rb') as f:
            out += f.read(budget - len(out))
        if len(out) >= budget:
            break
    return bytes(out)

small = os.path.join(data, 'small')
if not os.path.isdir(small):
    staging = small + '.partial'
    blob = read_all(files('/usr/include', lambda n: True) + files('/usr/share/doc', lambda n: not n.endswith('.gz'))
                    + files('/usr/lib/x86_64-linux-gnu', lambda n: '.so' in n), 60 * MB)
    position = 0
    for i in range(50000):
        folder = os.path.join(staging, 'd%02d' % (i // 1000))
        os.makedirs(folder, exist_ok=True)
        size = 40 + (i * 7919) % 2000  # 40 to 2039 bytes, 1040 on average
        with open(os.path.join(folder, 'f%05d.txt' % i), 'wb') as f:
            f.write(blob[position:position + size])
        position += size
    os.rename(staging, small)
    print('small files: 50000, %.0f MB' % (position / MB))

big = os.path.join(data, 'big.bin')
if not os.path.exists(big):
    # Text repeated with a counter: compresses to well under a tenth.
    line = b''.join(b'%08d the quick brown cabinet jumps over the lazy folder\n' % i for i in range(20000))
    with open(big + '.partial', 'wb') as f:
        for _ in range(2000 * MB // len(line)):
            f.write(line)
        f.write(line[: 2000 * MB % len(line)])
    os.rename(big + '.partial', big)
PY
}
build_inputs

OUT=$(mktemp -d "$TMP/sarnith-bench-XXXXXX")
trap 'rm -rf "$OUT"' EXIT

# measure LOG COMMAND...: appends "seconds peak_kib" to LOG; a failure is reported and ends the script
measure() {
  local log=$1; shift
  sync
  "$TIME" -f "%e %M" -o "$OUT/time" "$@" >/dev/null 2>"$OUT/err" \
    || { echo "compare.sh: $* failed:" >&2; cat "$OUT/err" >&2; exit 1; }
  cat "$OUT/time" >> "$OUT/$log.log"
}
median() { sort -n "$OUT/$1.log" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak() { sort -n -k2 "$OUT/$1.log" | tail -1 | awk '{ printf "%.1f", $2 / 1024 }'; }
size() { stat -c %s "$1"; }
readable() { # every cabinet must be read back whole, checksums included
  cabextract -t -q "$1" >/dev/null 2>&1 || { echo "compare.sh: cabextract rejects $1" >&2; exit 1; }
}

echo "$(nproc) cores; medians of $RUNS alternating runs"

# --- the corpus -------------------------------------------------------------
CORPUS_FILES=("$CORPUS"/*)
for ((run = 1; run <= RUNS; run++)); do
  measure corpus-sarnith "$CLI" compress -q --name sarnith --dir "$OUT" "${CORPUS_FILES[@]}"
  measure corpus-zlib env SARNITH_MSZIP=zlib "$CLI" compress -q --name zlib --dir "$OUT" "${CORPUS_FILES[@]}"
  measure corpus-gcab gcab -c -n -z "$OUT/gcab.cab" "${CORPUS_FILES[@]}"
done
for cab in sarnith zlib gcab; do readable "$OUT/$cab.cab"; done
printf '\ncorpus: %d files, %d MiB\n' "${#CORPUS_FILES[@]}" $(($(du -sb "$CORPUS" | cut -f1) / 1048576))
printf '  %-36s %8s %14s %10s\n' "" "wall s" "cabinet bytes" "peak MiB"
printf '  %-36s %8s %14s %10s\n' "sarnith-cli compress (libdeflate)" "$(median corpus-sarnith)" "$(size "$OUT/sarnith.cab")" "$(peak corpus-sarnith)"
printf '  %-36s %8s %14s %10s\n' "sarnith-cli, zlib + dictionary" "$(median corpus-zlib)" "$(size "$OUT/zlib.cab")" "$(peak corpus-zlib)"
printf '  %-36s %8s %14s %10s\n' "gcab -c -n -z" "$(median corpus-gcab)" "$(size "$OUT/gcab.cab")" "$(peak corpus-gcab)"
awk -v st="$(median corpus-sarnith)" -v gt="$(median corpus-gcab)" -v ss="$(size "$OUT/sarnith.cab")" -v gs="$(size "$OUT/gcab.cab")" \
  'BEGIN { printf "  sarnith vs gcab: %.2fx faster, size %.4f of gcab'"'"'s\n", gt / (st > 0 ? st : 0.01), ss / gs }'
rm -f "$OUT"/*.cab

# --- 50,000 small files --------------------------------------------------------
# Relative names keep the command line short enough for 50,000 of them.
cd "$SMALL"
SMALL_FILES=(d*/*)
for ((run = 1; run <= RUNS; run++)); do
  measure small-sarnith "$CLI" compress -q --name small --dir "$OUT" "${SMALL_FILES[@]}"
  measure small-gcab gcab -c -n -z "$OUT/gcab-small.cab" "${SMALL_FILES[@]}"
  measure small-tar tar cf "$OUT/small.tar" "${SMALL_FILES[@]}"
done
readable "$OUT/small.cab"
readable "$OUT/gcab-small.cab"
calls=""
if command -v strace >/dev/null; then
  # The calls that read the inputs: opening, looking at, reading and closing them.
  strace -f -c -o "$OUT/strace" "$CLI" compress -q --name traced --dir "$OUT" "${SMALL_FILES[@]}" >/dev/null
  calls=$(awk -v n="${#SMALL_FILES[@]}" '
    $NF ~ /^(openat|open|newfstatat|fstat|statx|stat|lstat|read|pread64|lseek|close|fadvise64|getcwd)$/ {
      sum += $4 }
    END { printf "%.2f", sum / n }' "$OUT/strace")
fi
cd - >/dev/null
printf '\n%d small files, %d MB\n' "${#SMALL_FILES[@]}" \
  "$(find "$SMALL" -type f -printf '%s\n' | awk '{ n += $1 } END { printf "%d", n / 1000000 }')"
printf '  %-36s %8s %14s %10s\n' "" "wall s" "cabinet bytes" "peak MiB"
printf '  %-36s %8s %14s %10s\n' "sarnith-cli compress" "$(median small-sarnith)" "$(size "$OUT/small.cab")" "$(peak small-sarnith)"
printf '  %-36s %8s %14s %10s\n' "gcab -c -n -z" "$(median small-gcab)" "$(size "$OUT/gcab-small.cab")" "$(peak small-gcab)"
printf '  %-36s %8s %14s %10s\n' "tar c (reading them, the bound)" "$(median small-tar)" "$(size "$OUT/small.tar")" "$(peak small-tar)"
awk -v st="$(median small-sarnith)" -v gt="$(median small-gcab)" -v tt="$(median small-tar)" -v calls="$calls" 'BEGIN {
  printf "  sarnith: %.2fx faster than gcab, %.2f times tar c", gt / st, st / tt
  if (calls != "") printf "; %s system calls per file on the reading side", calls
  printf "\n" }'
rm -f "$OUT"/*.cab "$OUT/small.tar"

# --- one 2000 MiB file --------------------------------------------------------
status() { "$@" >/dev/null 2>&1 && echo stored || echo refused; }
s_big=$(status "$CLI" compress -q --name big --dir "$OUT" "$BIG")
g_big=$(status gcab -c -n -z "$OUT/gcab-big.cab" "$BIG")
[ "$s_big" = stored ] && readable "$OUT/big.cab"
printf '\none file of 2000 MiB (%s bytes)\n' "$(size "$BIG")"
printf '  %-36s %8s %14s\n' "sarnith-cli compress" "$s_big" "$([ -f "$OUT/big.cab" ] && size "$OUT/big.cab" || echo -)"
printf '  %-36s %8s %14s\n' "gcab -c -n -z" "$g_big" "$([ -f "$OUT/gcab-big.cab" ] && size "$OUT/gcab-big.cab" || echo -)"
rm -f "$OUT"/*.cab

# --- already-compressed data: a quick look before deflating ---------------------
PACKED_FILES=("$CORPUS"/packed-*)
for ((run = 1; run <= RUNS; run++)); do
  measure packed-probe env SARNITH_MSZIP_PROBE=1 "$CLI" compress -q --name probe --dir "$OUT" "${PACKED_FILES[@]}"
  measure packed-plain env SARNITH_MSZIP_PROBE=0 "$CLI" compress -q --name plain --dir "$OUT" "${PACKED_FILES[@]}"
done
readable "$OUT/probe.cab"
printf '\nalready-compressed files: %d MiB\n' $(($(du -cb "${PACKED_FILES[@]}" | tail -1 | cut -f1) / 1048576))
printf '  %-36s %8s %14s\n' "" "wall s" "cabinet bytes"
printf '  %-36s %8s %14s\n' "deflate every block" "$(median packed-plain)" "$(size "$OUT/plain.cab")"
printf '  %-36s %8s %14s\n' "store what a sample says won't shrink" "$(median packed-probe)" "$(size "$OUT/probe.cab")"
