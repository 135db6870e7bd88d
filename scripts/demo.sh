#!/usr/bin/env bash
# Packs a few sample files into a self-extracting file and runs it in a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zaf-demo.XXXXXX")
mkdir -p "$scratch/in" "$scratch/out"
# A text file, a larger compressible file, and a file of random bytes (stored).
cp README.md "$scratch/in/README.TXT"
for i in $(seq 1 2000); do echo "line $i: the quick brown fox jumps over the lazy dog"; done > "$scratch/in/FOX.TXT"
head -c 200000 /dev/urandom > "$scratch/in/NOISE.BIN"

"$root/build/zaf-pack" create "$scratch/DEMO.EXE" "$scratch/in/README.TXT" "$scratch/in/FOX.TXT"
"$root/build/zaf-pack" create --method stored "$scratch/NOISE.EXE" "$scratch/in/NOISE.BIN"
"$root/build/zaf-pack" list "$scratch/DEMO.EXE"

cd "$scratch/out"
status=0
echo y | "$scratch/DEMO.EXE" || status=$?
echo "zaf-sfx exit status: $status"
status=0
"$scratch/NOISE.EXE" ! || status=$?
echo "zaf-sfx exit status (quiet mode): $status"
ls -l "$scratch/out"
cmp "$scratch/in/FOX.TXT" FOX.TXT && cmp "$scratch/in/NOISE.BIN" NOISE.BIN && echo "Extracted files are identical to the originals."
echo "Scratch folder: $scratch"
