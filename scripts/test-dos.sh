#!/usr/bin/env bash
# Builds the stub for MS-DOS (zaf-sfx-dos.exe) and its checked build, and runs the DOS table of
# cases under DOSBox against each: every case of a table in one DOSBox start, with the
# runner (run.exe) capturing each case's outputs and exit code. Installs DOSBox, mtools,
# dosfstools and the 32-bit headers (g++-multilib) when they are missing.
#
# Environment (all optional):
#   ZAF_NATIVE_BUILD_DIR   the native build with the tests (default: build, the "default" preset)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh

native_dir=${ZAF_NATIVE_BUILD_DIR:-$root/build}
cmake --preset dos >/dev/null
cmake --build build-dos
cmake --preset dos-checked >/dev/null
cmake --build build-dos-checked
if [ -z "${ZAF_NATIVE_BUILD_DIR:-}" ]; then
  cmake --preset default >/dev/null
fi
cmake --build "$native_dir" --target zaf_dos_tests zaf-sfx zaf-pack

# The stub's load image and its bare form, as for the other stubs.
python3 - "$root/build-dos/zaf-sfx-dos.exe" <<'PY'
import struct, sys
image = open(sys.argv[1], "rb").read()
if image[:2] != b"MZ":
    sys.exit("zaf-sfx-dos.exe: no MZ header")
last, pages, _, header = struct.unpack("<4H", image[2:10])
load = pages * 512 - (512 - last if last else 0) - header * 16
if load > 48 * 1024:
    sys.exit("zaf-sfx-dos.exe: load image of %d bytes, more than 48 KiB" % load)
if b"ZAF" in image[-2515:]:
    sys.exit("zaf-sfx-dos.exe: \"ZAF\" occurs in the last 2515 bytes")
blocks = [i for i in range(len(image) - 262) if image[i:i + 3] == b"~~~" and image[i + 260:i + 263] == b"```"]
if len(blocks) != 1 or image.count(b"~~~") != 1 or image.count(b"```") != 1:
    sys.exit("zaf-sfx-dos.exe: %d settings blocks, markers %d and %d times" %
             (len(blocks), image.count(b"~~~"), image.count(b"```")))
print("zaf-sfx-dos.exe: %d bytes, load image %d bytes, one settings block at %d, no ZAF at the end" %
      (len(image), load, blocks[0]))
PY

status=0
for build in build-dos-checked build-dos; do
  checked=0
  [ "$build" = build-dos-checked ] && checked=1
  echo "== DOS table under DOSBox: $build/zaf-sfx-dos.exe" >&2
  ZAF_DOS_STUB="$root/$build/zaf-sfx-dos.exe" ZAF_DOS_PROGRAMS="$root/$build" ZAF_DOS_CHECKED=$checked \
    "$native_dir/tests/zaf_dos_tests" || status=1
done
exit $status
