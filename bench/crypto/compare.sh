#!/usr/bin/env bash
# Encrypts the same file (256 MiB by default) with `sarnith-cli encrypt` and
# with `openssl enc -bf-ecb -nopad` under the same 16-byte key, and prints
# them side by side with what the machine allows: the cipher alone on one and
# on two cores (bench_crypto, no I/O) and copying the file (dd, 1 MiB pieces).
# The tools take turns, REPEAT rounds (default 5), and each row shows the
# median; the two encrypted files must be byte-identical. The CPU seconds
# (user + system) beside each time tell how far a busy machine stretched it.
# Usage: [REPEAT=n] bench/crypto/compare.sh BIN_DIR [SIZE_MIB]
set -euo pipefail
bin=$(readlink -f "${1:?usage: compare.sh BIN_DIR [SIZE_MIB]}")
mib=${2:-256}
rounds=${REPEAT:-5}
cli="$bin/sarnith-cli"
bench="$bin/bench_crypto"
for tool in "$cli" "$bench"; do
  [ -x "$tool" ] || { echo "compare.sh: no $tool" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "compare.sh: needs /usr/bin/time (package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sarnith-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

phrase='Sixteen letters!'             # openssl's -K takes 16 key bytes for Blowfish
printf '%s\n' "$phrase" > "$work/pass"
key=$(printf '%s' "$phrase" | od -An -tx1 | tr -d ' \n')

# Deterministic content: an AES-CTR stream under a fixed key.
head -c $((mib * 1024 * 1024)) /dev/zero \
  | openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv 00000000000000000000000000000000 \
  > "$work/data.cab"
cat "$work/data.cab" > /dev/null

# run LOG COMMAND...: appends "milliseconds peak_kib cpu_seconds" to LOG
run() {
  local log=$1 start end
  shift
  start=$(date +%s%N)
  /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" > /dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(awk '{ print $1, $2 + $3 }' "$work/rss")" >> "$log"
}

for _ in $(seq "$rounds"); do
  run "$work/cli.log" "$cli" encrypt --pass-file "$work/pass" "$work/data.cab"
  run "$work/ssl.log" openssl enc -bf-ecb -nopad -provider legacy -provider default \
    -K "$key" -in "$work/data.cab" -out "$work/openssl.ecf"
  run "$work/copy.log" dd if="$work/data.cab" of="$work/copy" bs=1M status=none
done

same=no
cmp -s "$work/data.ecf" "$work/openssl.ecf" && same=yes

# The cipher alone: median bytes per second of each thread count, as
# "threads bytes_per_second" lines.
"$bench" --benchmark_filter='BM_EncipherEcbChunk' --benchmark_repetitions="$rounds" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null \
  | awk -F, '/_median/ { match($1, /threads:[0-9]+/); print substr($1, RSTART + 8, RLENGTH - 8), $6 }' \
  > "$work/cipher.txt"

median() { # the median of a column (default the first) of a log
  awk -v c="${2:-1}" '{ print $c }' "$1" | sort -n \
    | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
peak() { sort -n -k2 "$1" | tail -1 | awk '{ print $2 }'; }

awk -v mib="$mib" -v runs="$rounds" -v same="$same" \
    -v cli="$(median "$work/cli.log")" -v ssl="$(median "$work/ssl.log")" -v copy="$(median "$work/copy.log")" \
    -v rcli="$(peak "$work/cli.log")" -v rssl="$(peak "$work/ssl.log")" \
    -v ccli="$(median "$work/cli.log" 3)" -v cssl="$(median "$work/ssl.log" 3)" \
    -v cores="$(nproc)" '
  FNR == NR { cipher[$1] = mib * 1048576 / $2; next }
  END {
    printf "Blowfish ECB encryption of %d MiB, %d cores (median of %d alternating runs each)\n", mib, cores, runs
    printf "  %-30s %7.2f s %8.1f MiB/s  CPU %5.2f s  peak RSS %5.1f MiB\n", "sarnith-cli encrypt",
      cli / 1000, mib * 1000 / cli, ccli, rcli / 1024
    printf "  %-30s %7.2f s %8.1f MiB/s  CPU %5.2f s  peak RSS %5.1f MiB\n", "openssl enc -bf-ecb -nopad",
      ssl / 1000, mib * 1000 / ssl, cssl, rssl / 1024
    printf "  sarnith-cli / openssl throughput: %.2fx; identical output: %s\n", ssl / cli, same
    printf "  what the machine allows: cipher alone %.2f s on one core, %.2f s on two; copying the file %.2f s\n",
      cipher[1], cipher[2], copy / 1000
  }' "$work/cipher.txt"
