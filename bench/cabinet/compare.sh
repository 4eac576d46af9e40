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

# shellcheck source=bench/corpus.sh
source "$(dirname "$(readlink -f "$0")")/../corpus.sh"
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
