#!/usr/bin/env bash
# Encrypts the same 256 MiB file with `sarnith-cli encrypt` and with
# `openssl enc -bf-ecb -nopad` (same 16-byte key), one after the other, and
# prints the throughput of each, their ratio and each one's peak RSS. Each
# tool runs REPEAT times (default 3), alternating, and its best run counts, so
# that a busy machine disturbs both alike.
# Usage: [REPEAT=n] bench/crypto/compare.sh BIN_DIR [SIZE_MIB]
set -euo pipefail
bin=$(readlink -f "${1:?usage: compare.sh BIN_DIR [SIZE_MIB]}")
mib=${2:-256}
cli="$bin/sarnith-cli"
[ -x "$cli" ] || { echo "compare.sh: no $cli" >&2; exit 1; }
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

# run NAME COMMAND...: prints "seconds peak_kib"
run() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$@" > /dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(cat "$work/rss")"
}

ms_cli=0 ms_ssl=0 rss_cli=0 rss_ssl=0
for _ in $(seq "${REPEAT:-3}"); do
  read -r ms rss < <(run "$cli" encrypt --pass-file "$work/pass" "$work/data.cab")
  { [ "$ms_cli" -eq 0 ] || [ "$ms" -lt "$ms_cli" ]; } && ms_cli=$ms
  [ "$rss" -gt "$rss_cli" ] && rss_cli=$rss
  read -r ms rss < <(run openssl enc -bf-ecb -nopad -provider legacy -provider default \
                        -K "$key" -in "$work/data.cab" -out "$work/openssl.ecf")
  { [ "$ms_ssl" -eq 0 ] || [ "$ms" -lt "$ms_ssl" ]; } && ms_ssl=$ms
  [ "$rss" -gt "$rss_ssl" ] && rss_ssl=$rss
done

same=no
cmp -s "$work/data.ecf" "$work/openssl.ecf" && same=yes

awk -v mib="$mib" -v a="$ms_cli" -v b="$ms_ssl" -v ra="$rss_cli" -v rb="$rss_ssl" -v same="$same" -v runs="${REPEAT:-3}" 'BEGIN {
  ta = mib / (a / 1000); tb = mib / (b / 1000)
  printf "Blowfish ECB encryption of %d MiB (one core, best of %d runs each)\n", mib, runs
  printf "  %-26s %8.1f MiB/s  %6.2f s  peak RSS %6.1f MiB\n", "sarnith-cli encrypt", ta, a / 1000, ra / 1024
  printf "  %-26s %8.1f MiB/s  %6.2f s  peak RSS %6.1f MiB\n", "openssl enc -bf-ecb -nopad", tb, b / 1000, rb / 1024
  printf "  ratio sarnith / openssl: %.2fx; identical output: %s\n", ta / tb, same
}'
