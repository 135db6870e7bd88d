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

# The same files as a DOS self-extracting file, run under DOSBox (headless, in quiet mode).
if [ ! -f "$root/build/zaf-sfx-dos.exe" ]; then
  echo "DOS step skipped: no DOS stub in build/ (the build needs g++-multilib)"
elif ! command -v dosbox >/dev/null 2>&1; then
  echo "DOS step skipped: dosbox is not installed (scripts/deps.sh installs it)"
else
  mkdir -p "$scratch/dos/OUT" "$scratch/dos/HOME"
  "$root/build/zaf-pack" create --target dos "$scratch/dos/DEMO.EXE" "$scratch/in/README.TXT" "$scratch/in/FOX.TXT" \
    "$scratch/in/NOISE.BIN"
  "$root/build/zaf-pack" list "$scratch/dos/DEMO.EXE" | sed -n 2p
  printf '[cpu]\ncycles=max\n[autoexec]\nmount c "%s"\nc:\ncd OUT\nC:\\DEMO.EXE !\nexit\n' "$scratch/dos" \
    > "$scratch/dos/dosbox.conf"
  HOME="$scratch/dos/HOME" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 300 dosbox -conf "$scratch/dos/dosbox.conf" -noconsole -exit >"$scratch/dos/dosbox.log" 2>&1
  ls -l "$scratch/dos/OUT"
  cmp "$scratch/in/README.TXT" "$scratch/dos/OUT/README.TXT" && cmp "$scratch/in/FOX.TXT" "$scratch/dos/OUT/FOX.TXT" &&
    cmp "$scratch/in/NOISE.BIN" "$scratch/dos/OUT/NOISE.BIN" &&
    echo "Under DOSBox too, the extracted files are identical to the originals."
fi
echo "Scratch folder: $scratch"
