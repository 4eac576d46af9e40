#!/usr/bin/env bash
# Installing, side by side with unpacking: `sarnith-cli install` of a package
# of N small files (default 50,000) and of 4N (at most 65,000: one cabinet holds
# no more than 65,535 files), against `cabextract -q` of the
# same cabinet, alone and followed by `sync -f` (what the engine promises: every
# file on the disk when it reports completion); extract.exe with the same
# cabinet appended against cabextract on the small files; with the corpus
# (bench/corpus.sh) unless SARNITH_BENCH_QUICK=1, the corpus package against
# cabextract and extract.exe. Runs alternate, RUNS times (default 3); medians
# of wall time, CPU time (user + system, all threads: the fair figure on a busy
# machine) and peak memory (the larger set shows whether memory stays flat as
# the file count grows; the last lines give its growth per file). Every installed or unpacked tree is checked against
# the originals. Past one cabinet's limit: N and 4N files (default 200,000)
# spread over 4 cabinets that one hand-written script installs, against
# cabextract of the 4 cabinets, with the growth of peak memory per file;
# SARNITH_BENCH_SPREAD=0 leaves them out (4N files take a while to make).
#   bench/package/compare.sh BIN_DIR
# A quick check that the script works: SARNITH_BENCH_QUICK=1 SARNITH_BENCH_FILES=500 SARNITH_BENCH_RUNS=1
set -euo pipefail
BIN_DIR=$(readlink -f "${1:?usage: compare.sh BIN_DIR}")
HERE=$(dirname "$(readlink -f "$0")")
for tool in sarnith-cli extract.exe; do
  [ -x "$BIN_DIR/$tool" ] || { echo "compare.sh: no $BIN_DIR/$tool" >&2; exit 1; }
done
command -v cabextract >/dev/null || { echo "compare.sh: cabextract is not installed" >&2; exit 1; }
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "compare.sh: $TIME is not installed" >&2; exit 1; }
RUNS=${SARNITH_BENCH_RUNS:-3}
FILES=${SARNITH_BENCH_FILES:-50000}
LARGE=$((FILES * 4 > 65000 ? 65000 : FILES * 4))
TMP=${TMPDIR:-/tmp}

WORK=$(mktemp -d "$TMP/sarnith-bench-install-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
printf 'correct horse battery staple\n' > pass
: > readme.txt

# small COUNT DIR: COUNT files of 200 to 1,900 bytes of text, fixed seed.
small() {
  python3 - "$1" "$2" <<'PY'
import os, random, sys
count, out = int(sys.argv[1]), sys.argv[2]
os.makedirs(out)
rng = random.Random(32)
words = [''.join(rng.choice('etaoinshrdlucmfwyp') for _ in range(rng.randint(2, 9))) for _ in range(4000)]
for i in range(count):
    n = rng.randint(200, 1900)
    text = ' '.join(rng.choice(words) for _ in range(n // 4))[:n]
    with open(os.path.join(out, 'f%06d.txt' % i), 'w') as f:
        f.write(text)
PY
}

# package NAME SOURCE: the package of every file in SOURCE, in pkg-NAME/.
package() {
  mkdir "pkg-$1"
  cp readme.txt "pkg-$1/"
  # Many names: room for them on the command line.
  (ulimit -s unlimited 2>/dev/null || ulimit -s 262144
   cd "$2" && "$BIN_DIR/sarnith-cli" package -q --name "$1" --dir "$WORK/pkg-$1" --pass-file "$WORK/pass" ./* >/dev/null)
}

# spread NAME SOURCE: the files of SOURCE over the cabinets NAME1.cab to
# NAME4.cab (one cabinet holds at most 65,535 files) and the script NAME.inf
# that installs them all, in pkg-NAME/.
spread() {
  mkdir "pkg-$1"
  (ulimit -s unlimited 2>/dev/null || ulimit -s 262144
   cd "$2"
   names=(*)
   per=$(((${#names[@]} + 3) / 4))
   inf="$WORK/pkg-$1/$1.inf"
   printf '[version]\r\nsignature="%s"\r\n\r\n[DefaultInstall]\r\nCopyFiles = copy.files\r\n\r\n' "\$CHICAGO\$" > "$inf"
   printf '[DestinationDirs]\r\ncopy.files = 30,myinstall\\directory\r\n\r\n[SourceDisksNames]\r\n' >> "$inf"
   for disk in 1 2 3 4; do
     printf '%s="disk %s",%s.cab,0\r\n' "$disk" "$disk" "$1$disk" >> "$inf"
   done
   printf '\r\n[SourceDisksFiles]\r\n' >> "$inf"
   for disk in 1 2 3 4; do
     part=("${names[@]:$(((disk - 1) * per)):per}")
     "$BIN_DIR/sarnith-cli" compress -q --name "$1$disk" --dir "$WORK/pkg-$1" "${part[@]}" >/dev/null
     printf "%s=$disk\r\n" "${part[@]}" >> "$inf"
   done
   printf '\r\n[copy.files]\r\n' >> "$inf"
   printf '%s\r\n' "${names[@]}" >> "$inf")
}

small "$FILES" small
small "$LARGE" large
package small small
package large large
SPREAD=
if [ "${SARNITH_BENCH_SPREAD:-1}" != 0 ]; then
  WIDE=$((FILES * 4))
  small "$WIDE" wide
  spread split small
  spread wide wide
  SPREAD="split wide"
fi
for set in small large; do
  cat "$BIN_DIR/extract.exe" "pkg-$set/$set.cab" > "$set.exe"
  chmod +x "$set.exe"
done
SETS="small large"
if [ "${SARNITH_BENCH_QUICK:-0}" != 1 ]; then
  # shellcheck source=bench/corpus.sh
  source "$HERE/../corpus.sh"
  package corpus "$CORPUS"
  cat "$BIN_DIR/extract.exe" pkg-corpus/corpus.cab > corpus.exe
  chmod +x corpus.exe
  SETS="$SETS corpus"
fi

run() { # LABEL DIR COMMAND...: one timed run in an emptied DIR; appends "seconds KiB"
  local label=$1 dir=$2; shift 2
  rm -rf "$dir"; mkdir "$dir"
  # Every run starts with nothing waiting to be written back: otherwise the
  # engine's final flush would also write out what the run before it left
  # dirty (another tool's tree, the deleted one), and be charged for it.
  sync
  (cd "$dir" && "$TIME" -o "$WORK/t" -f '%e %M %U %S' "$@" >/dev/null 2>"$WORK/err") \
    || { echo "compare.sh: $label failed:" >&2; cat "$WORK/err" >&2; exit 1; }
  # wall seconds, peak KiB, CPU seconds (user + system, every thread)
  tail -1 "$WORK/t" | awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' >> "$WORK/$label.runs"
}

median() { # LABEL COLUMN
  cut -d' ' -f"$2" "$WORK/$1.runs" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for ((i = 0; i < RUNS; i++)); do
  for set in $SETS; do
    run "$set-install" "out-$set-i" env DESTDIR=. "$BIN_DIR/sarnith-cli" install "../pkg-$set/$set.inf"
    run "$set-cabextract" "out-$set-c" cabextract -q "../pkg-$set/$set.cab"
    # shellcheck disable=SC2016 # expanded by that shell
    run "$set-cabextract-sync" "out-$set-s" sh -c 'cabextract -q "$1" && sync -f .' sh "../pkg-$set/$set.cab"
    run "$set-extract" "out-$set-e" "../$set.exe"
  done
  for set in $SPREAD; do
    run "$set-install" "out-$set-i" env DESTDIR=. "$BIN_DIR/sarnith-cli" install "../pkg-$set/$set.inf"
    run "$set-cabextract" "out-$set-c" cabextract -q "../pkg-$set/${set}1.cab" "../pkg-$set/${set}2.cab" \
      "../pkg-$set/${set}3.cab" "../pkg-$set/${set}4.cab"
  done
done

for set in $SETS; do
  original=$set
  [ "$set" = corpus ] && original=$CORPUS
  diff -r "out-$set-i/myinstall/directory" "$original" >/dev/null \
    || { echo "compare.sh: the installed $set differs from the original" >&2; exit 1; }
  diff -r "out-$set-e" "$original" >/dev/null \
    || { echo "compare.sh: what extract.exe unpacked of $set differs from the original" >&2; exit 1; }
done
for set in $SPREAD; do
  original=$set
  [ "$set" = split ] && original=small
  diff -r "out-$set-i/myinstall/directory" "$original" >/dev/null \
    || { echo "compare.sh: the installed $set differs from the original" >&2; exit 1; }
  diff -r "out-$set-c" "$original" >/dev/null \
    || { echo "compare.sh: what cabextract unpacked of $set differs from the original" >&2; exit 1; }
done

count() { # SET: its number of files
  case $1 in small | split) echo "$FILES" ;; large) echo "$LARGE" ;; wide) echo "$WIDE" ;; *) find "$CORPUS" -type f | wc -l ;; esac
}

load=$(cut -d' ' -f1 /proc/loadavg)
echo "installing and unpacking, $(nproc) cores, load average $load, medians of $RUNS alternating runs; trees identical to the originals"
awk -v l="$load" 'BEGIN { if (l > 1.5) print "  (the machine was busy: preliminary figures)" }'
printf '%-36s %8s %6s %10s   %-22s %8s %6s %10s  %6s\n' "" "wall s" "cpu s" "peak KiB" "peer" "wall s" "cpu s" "peak KiB" "ratio"
row() { # OURS-LABEL OURS-RUNS PEER-LABEL PEER-RUNS: the ratio is the peer's wall time over ours
  local ours theirs
  ours=$(median "$2" 1) theirs=$(median "$4" 1)
  printf '%-36s %8s %6s %10s   %-22s %8s %6s %10s  %5.2fx\n' "$1" "$ours" "$(median "$2" 3)" "$(median "$2" 2)" \
    "$3" "$theirs" "$(median "$4" 3)" "$(median "$4" 2)" \
    "$(awk -v s="$ours" -v p="$theirs" 'BEGIN { print p / (s > 0 ? s : 0.005) }')"
}
for set in $SETS; do
  files=$(count "$set")
  row "install ($set, $files files)" "$set-install" "cabextract" "$set-cabextract"
  row "install ($set, $files files)" "$set-install" "cabextract + sync -f" "$set-cabextract-sync"
  row "install ($set, $files files)" "$set-install" "extract.exe" "$set-extract"
  row "extract.exe ($set, $files files)" "$set-extract" "cabextract" "$set-cabextract"
done
for set in $SPREAD; do
  row "install ($set, $(count "$set") files, 4 cabs)" "$set-install" "cabextract (4 cabs)" "$set-cabextract"
done
# Whether memory stays flat as the count grows: the peak's growth per added file.
if [ "$LARGE" -gt "$FILES" ]; then
  for kind in install extract cabextract; do
    awk -v k="$kind" -v a="$(median "small-$kind" 2)" -v b="$(median "large-$kind" 2)" -v n=$((LARGE - FILES)) \
      'BEGIN { printf "%-12s peak memory grows %.0f bytes per file from the small set to the large one\n", k, (b - a) * 1024 / n }'
  done
fi
if [ -n "$SPREAD" ]; then
  for kind in install cabextract; do
    awk -v k="$kind" -v a="$(median "split-$kind" 2)" -v b="$(median "wide-$kind" 2)" -v n=$((WIDE - FILES)) \
      -v f="$FILES" -v w="$WIDE" \
      'BEGIN { printf "%-12s peak memory grows %.0f bytes per file from %d to %d files (4 cabinets)\n", k, (b - a) * 1024 / n, f, w }'
  done
fi
