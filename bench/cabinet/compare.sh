#!/usr/bin/env bash
# Times `sarnith-cli compress` against `gcab -c -n -z` on a fixed corpus of
# about 300 MB (text, program libraries, already-compressed files) and prints
# wall time, cabinet size and peak memory of each, with the ratios.
#   bench/cabinet/compare.sh BIN_DIR
# The corpus is built once from files of this system, in a fixed order, and
# kept in $SARNITH_BENCH_CORPUS (default: $TMPDIR/sarnith-bench-corpus).
set -euo pipefail
BIN_DIR=$(readlink -f "${1:?usage: compare.sh BIN_DIR}")
CLI="$BIN_DIR/sarnith-cli"
[ -x "$CLI" ] || { echo "compare.sh: no $CLI" >&2; exit 1; }
command -v gcab >/dev/null || { echo "compare.sh: gcab is not installed" >&2; exit 1; }
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "compare.sh: $TIME is not installed" >&2; exit 1; }

TMP=${TMPDIR:-/tmp}
CORPUS=${SARNITH_BENCH_CORPUS:-$TMP/sarnith-bench-corpus}

build_corpus() {
  local staging="$CORPUS.partial"
  rm -rf "$staging"
  mkdir -p "$staging"
  python3 - "$staging" <<'PY'
import os, sys

out = sys.argv[1]

def files(root, accept):
    found = []
    for base, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(base, name)
            if os.path.isfile(path) and not os.path.islink(path) and accept(name):
                found.append(path)
    return found

def chunked(paths, prefix, budget, chunk):
    """Concatenates the files into chunk-sized pieces up to the budget."""
    written, index, current, size = 0, 0, None, 0
    for path in paths:
        if written >= budget:
            break
        with open(path, 'rb') as f:
            data = f.read()
        data = data[: budget - written]
        if current is None or size >= chunk:
            if current:
                current.close()
            index += 1
            current = open(os.path.join(out, '%s-%04d' % (prefix, index)), 'wb')
            size = 0
        current.write(data)
        size += len(data)
        written += len(data)
    if current:
        current.close()
    return written

def whole(paths, prefix, budget, limit):
    """Copies whole files, each under its own unique name, up to the budget."""
    written, index = 0, 0
    for path in paths:
        size = os.path.getsize(path)
        if size == 0 or size > limit or written + size > budget:
            continue
        index += 1
        with open(path, 'rb') as f, open(os.path.join(out, '%s-%04d-%s' % (prefix, index, os.path.basename(path))), 'wb') as o:
            o.write(f.read())
        written += size
    return written

MB = 1 << 20
text = chunked(files('/usr/include', lambda n: True) + files('/usr/share/doc', lambda n: not n.endswith('.gz')),
               'text', 110 * MB, 2 * MB)
libs = whole(files('/usr/lib/x86_64-linux-gnu', lambda n: '.so' in n), 'lib', 130 * MB, 16 * MB)
packed = chunked(files('/usr/share', lambda n: n.endswith('.gz') or n.endswith('.png') or n.endswith('.jpg')),
                 'packed', 60 * MB, 3 * MB)
print('corpus: %.0f MB text, %.0f MB libraries, %.0f MB already compressed' % (text / MB, libs / MB, packed / MB))
PY
  mv "$staging" "$CORPUS"
}

[ -d "$CORPUS" ] || build_corpus
FILES=("$CORPUS"/*)
TOTAL=$(du -sb "$CORPUS" | cut -f1)

OUT=$(mktemp -d "$TMP/sarnith-bench-XXXXXX")
trap 'rm -rf "$OUT"' EXIT

# measure LABEL COMMAND... -> "seconds kilobytes"
measure() {
  local label=$1; shift
  sync
  "$TIME" -f "%e %M" -o "$OUT/$label.time" "$@" >/dev/null 2>"$OUT/$label.err" \
    || { echo "compare.sh: $label failed:" >&2; cat "$OUT/$label.err" >&2; exit 1; }
  cat "$OUT/$label.time"
}

# Each tool runs RUNS times, taking turns, so that a busy moment of the machine
# does not decide the comparison; the best wall time and the largest peak
# memory of each are reported.
RUNS=${SARNITH_BENCH_RUNS:-3}
best() { # label, time, memory: keeps the best time and the worst memory
  local label=$1 t=$2 m=$3
  local bt=${BEST_T[$label]:-} bm=${BEST_M[$label]:-0}
  if [ -z "$bt" ] || awk -v a="$t" -v b="$bt" 'BEGIN { exit !(a < b) }'; then BEST_T[$label]=$t; fi
  [ "$m" -gt "$bm" ] && BEST_M[$label]=$m
  return 0
}
declare -A BEST_T BEST_M

echo "corpus: ${#FILES[@]} files, $((TOTAL / 1048576)) MiB in $CORPUS ($(nproc) cores, best of $RUNS runs)"
for ((run = 1; run <= RUNS; run++)); do
  read -r t m < <(measure sarnith "$CLI" compress --name sarnith --dir "$OUT" "${FILES[@]}"); best sarnith "$t" "$m"
  read -r t m < <(measure zlib env SARNITH_MSZIP=zlib "$CLI" compress --name zlib --dir "$OUT" "${FILES[@]}"); best zlib "$t" "$m"
  read -r t m < <(measure gcab gcab -c -n -z "$OUT/gcab.cab" "${FILES[@]}"); best gcab "$t" "$m"
done
s_time=${BEST_T[sarnith]} s_mem=${BEST_M[sarnith]} s_size=$(stat -c %s "$OUT/sarnith.cab")
z_time=${BEST_T[zlib]} z_mem=${BEST_M[zlib]} z_size=$(stat -c %s "$OUT/zlib.cab")
g_time=${BEST_T[gcab]} g_mem=${BEST_M[gcab]} g_size=$(stat -c %s "$OUT/gcab.cab")

cabextract -t -q "$OUT/sarnith.cab" >/dev/null || { echo "compare.sh: cabextract rejects our cabinet" >&2; exit 1; }

printf '\n%-34s %10s %14s %12s\n' "" "wall s" "cabinet bytes" "peak RSS KiB"
printf '%-34s %10s %14s %12s\n' "sarnith-cli compress (libdeflate)" "$s_time" "$s_size" "$s_mem"
printf '%-34s %10s %14s %12s\n' "sarnith-cli, zlib + dictionary" "$z_time" "$z_size" "$z_mem"
printf '%-34s %10s %14s %12s\n' "gcab -c -n -z" "$g_time" "$g_size" "$g_mem"
awk -v st="$s_time" -v gt="$g_time" -v ss="$s_size" -v gs="$g_size" -v sm="$s_mem" -v gm="$g_mem" 'BEGIN {
  printf "\nsarnith vs gcab: %.2fx faster, size %.4f of gcab'"'"'s, peak memory %.2f of gcab'"'"'s (%.1f MiB)\n",
         gt / (st > 0 ? st : 0.01), ss / gs, sm / gm, sm / 1024 }'
