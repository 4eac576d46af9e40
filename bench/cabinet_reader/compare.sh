#!/usr/bin/env bash
# Unpacking and listing, side by side with cabextract: the self-extractor stub
# on the corpus cabinet and on 50,000 small files, setup's install engine
# (`sarnith-cli install`) on a package of the same 50,000 files, `cabarc l` on
# the small files' cabinet and on a hostile file full of "MSCF". Each pair runs in turns,
# RUNS times (default 5), and the medians are printed with the peak memory;
# every unpacked tree is checked byte for byte against the originals.
#   bench/cabinet_reader/compare.sh BIN_DIR
set -euo pipefail
BIN_DIR=$(readlink -f "${1:?usage: compare.sh BIN_DIR}")
for tool in sarnith-cli extract.exe cabarc; do
  [ -x "$BIN_DIR/$tool" ] || { echo "compare.sh: no $BIN_DIR/$tool" >&2; exit 1; }
done
command -v cabextract >/dev/null || { echo "compare.sh: cabextract is not installed" >&2; exit 1; }
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "compare.sh: $TIME is not installed" >&2; exit 1; }
RUNS=${SARNITH_BENCH_RUNS:-5}

# shellcheck source=bench/corpus.sh
source "$(dirname "$(readlink -f "$0")")/../corpus.sh"
SMALL=${SARNITH_BENCH_SMALL:-$TMP/sarnith-bench-small}
if [ ! -d "$SMALL" ]; then
  # 50,000 files of 200 to 1,900 bytes cut from the corpus's text, fixed seed.
  python3 - "$CORPUS" "$SMALL.partial" <<'PY'
import os, random, sys
corpus, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
text = b''.join(open(os.path.join(corpus, n), 'rb').read() for n in sorted(os.listdir(corpus)) if n.startswith('text-'))
rng = random.Random(14)
for i in range(50000):
    n = rng.randint(200, 1900)
    at = rng.randint(0, len(text) - n)
    with open(os.path.join(out, 'f%05d.txt' % i), 'wb') as f:
        f.write(text[at:at + n])
PY
  mv "$SMALL.partial" "$SMALL"
fi

WORK=$(mktemp -d "$TMP/sarnith-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
(cd "$CORPUS" && "$BIN_DIR/sarnith-cli" compress --name corpus --dir "$WORK" ./* >/dev/null)
# gcab writes one folder: its blocks are decoded in parallel within that folder.
(cd "$CORPUS" && gcab -c -n -z "$WORK/gcab.cab" ./* >/dev/null)
(cd "$SMALL" && "$BIN_DIR/sarnith-cli" compress --name small --dir "$WORK" ./* >/dev/null)
# The same files as a package: its setup script and cabinet, for the engine.
mkdir "$WORK/pkg"
: > "$WORK/pkg/readme.txt"
printf 'correct horse battery staple\n' > "$WORK/pass"
(cd "$SMALL" && "$BIN_DIR/sarnith-cli" package -q --name pkg --dir "$WORK/pkg" --pass-file "$WORK/pass" ./* >/dev/null)
for cab in corpus gcab small; do
  cat "$BIN_DIR/extract.exe" "$cab.cab" > "$cab.exe"
  chmod +x "$cab.exe"
done
# A byte in front, so that cabarc searches it as it would a program.
{ printf '#'; head -c 16777216 /dev/zero | tr '\0' 'M' | sed 's/MMMM/MSCF/g'; } > mscf.bin

# run LABEL DIR COMMAND...: one timed run in an emptied DIR; appends "seconds KiB".
run() {
  local label=$1 dir=$2; shift 2
  rm -rf "$dir"; mkdir "$dir"
  (cd "$dir" && "$TIME" -o "$WORK/t" -f '%e %M' "$@" >/dev/null 2>"$WORK/err") || {
    # The hostile file is refused by both: that is its expected outcome.
    [ "$label" = hostile-sarnith ] || [ "$label" = hostile-cabextract ] \
      || { echo "compare.sh: $label failed:" >&2; cat "$WORK/err" >&2; exit 1; }
  }
  tail -1 "$WORK/t" >> "$WORK/$label.runs"
}

median() { # column of a .runs file -> its median
  cut -d' ' -f"$2" "$WORK/$1.runs" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

row() { # what, ours label, peer label, ours text, peer text
  local st pt
  st=$(median "$2" 1) pt=$(median "$3" 1)
  printf '%-28s %-22s %6s s %8s KiB   %-22s %6s s %8s KiB   %5.2fx\n' "$1" "$4" "$st" "$(median "$2" 2)" \
    "$5" "$pt" "$(median "$3" 2)" "$(awk -v s="$st" -v p="$pt" 'BEGIN { print p / (s > 0 ? s : 0.005) }')"
}

for ((i = 0; i < RUNS; i++)); do
  run corpus-sarnith out-s ../corpus.exe
  run corpus-cabextract out-c cabextract -q ../corpus.cab
  run gcab-sarnith gcab-s ../gcab.exe
  run gcab-cabextract gcab-c cabextract -q ../gcab.cab
  run small-sarnith small-s ../small.exe
  run small-cabextract small-c cabextract -q ../small.cab
  run install-sarnith install-s env DESTDIR=. "$BIN_DIR/sarnith-cli" install ../pkg/pkg.inf
  run install-cabextract install-c cabextract -q ../pkg/pkg.cab
  run list-sarnith list "$BIN_DIR/cabarc" l ../small.cab
  run list-cabextract list cabextract -l ../small.cab
done
# cabextract needs most of a minute for this one: a single run each.
run hostile-sarnith list "$BIN_DIR/cabarc" l ../mscf.bin
run hostile-cabextract list cabextract -l ../mscf.bin

for pair in "out-s out-c $CORPUS" "gcab-s gcab-c $CORPUS" "small-s small-c $SMALL" \
  "install-s/myinstall/directory install-c $SMALL"; do
  read -r ours peer original <<<"$pair"
  if ! diff -r "$ours" "$original" >/dev/null || ! diff -r "$peer" "$original" >/dev/null; then
    echo "compare.sh: $ours or $peer differs from $original" >&2
    exit 1
  fi
done

echo "cabinet reading, $(nproc) cores, medians of $RUNS alternating runs; unpacked files identical to the originals"
echo "  corpus.cab $(stat -c %s corpus.cab) bytes, gcab.cab $(stat -c %s gcab.cab) bytes ($(du -sb "$CORPUS" | cut -f1) unpacked)," \
  "small.cab $(stat -c %s small.cab) bytes"
printf '%-28s %-22s %8s %12s   %-22s %8s %12s   %6s\n' "" "sarnith" "wall" "peak RSS" "peer" "wall" "peak RSS" "faster"
row "unpack the corpus" corpus-sarnith corpus-cabextract "corpus.exe" "cabextract -q"
row "unpack gcab's corpus cabinet" gcab-sarnith gcab-cabextract "gcab.exe" "cabextract -q"
row "unpack 50,000 small files" small-sarnith small-cabextract "small.exe" "cabextract -q"
row "install 50,000 small files" install-sarnith install-cabextract "sarnith-cli install" "cabextract -q"
row "list 50,000 files" list-sarnith list-cabextract "cabarc l" "cabextract -l"
row "16 MiB of \"MSCF\" (hostile)" hostile-sarnith hostile-cabextract "cabarc l" "cabextract -l"
