#!/usr/bin/env bash
# Writes the seed corpus: the demo part at every save version where a record layout changes, in
# both forms, each file behind the form byte the fuzzers read (01 text, 00 binary). The layout-1
# seeds (layout1-*), which no writer makes any more, stay as they are.
# Usage: fuzz/make_corpus.sh BUILD_DIR (a build holding tools/vexo-pmi).
set -euo pipefail
program="$1/tools/vexo-pmi"
corpus="$(dirname "$0")/corpus"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
rm -f "$corpus"/text-* "$corpus"/binary-*
for version in 1500 1600 1800 1900 2000 2800 3100 3101 3200 3201 3300 3301 3400 3500; do
  "$program" demo --out "$scratch/t" --save-version "$version" >/dev/null
  (printf '\001'; cat "$scratch/t") >"$corpus/text-$version"
  "$program" demo --out "$scratch/b" --save-version "$version" --binary >/dev/null
  (printf '\000'; cat "$scratch/b") >"$corpus/binary-$version"
done
