# shellcheck shell=bash
# Sourced by the comparison scripts: the fixed corpus of about 300 MB (text,
# program libraries, already-compressed files), built once from files of this
# system in a fixed order and kept in $SARNITH_BENCH_CORPUS (default:
# $TMPDIR/sarnith-bench-corpus). Defines TMP and CORPUS and builds it if missing.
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
