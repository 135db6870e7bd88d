#!/usr/bin/env bash
# Builds zaf-sfx.exe and zaf-pack.exe for 64-bit Windows and runs the process tests against
# them under wine. The test binary itself is the native one: in wine mode (ZAF_TEST_WINE) it
# starts every Windows program through wine and reads their CR LF text back.
#
# Environment (all optional):
#   ZAF_WINDOWS_BUILD_DIR  the cross build (default: build-windows, the "windows" preset)
#   ZAF_NATIVE_BUILD_DIR   the native build with the tests (default: build, the "default" preset)
#   WINEPREFIX             wine's prefix (default: <windows build>/wine-prefix), made once
#   ZAF_WINE_TIMEOUT       seconds allowed for each test pass (default: 900)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh g++-mingw-w64-x86-64 wine wine64

win_dir=${ZAF_WINDOWS_BUILD_DIR:-$root/build-windows}
native_dir=${ZAF_NATIVE_BUILD_DIR:-$root/build}
pass_timeout=${ZAF_WINE_TIMEOUT:-900}

if [ -z "${ZAF_WINDOWS_BUILD_DIR:-}" ]; then
  cmake --preset windows
else
  cmake -S "$root" -B "$win_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAF_BUILD_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake"
fi
cmake --build "$win_dir"
if [ -z "${ZAF_NATIVE_BUILD_DIR:-}" ]; then
  cmake --preset default
else
  cmake -S "$root" -B "$native_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$native_dir" --target zaf_process_tests zaf-pack zaf-sfx-stripped

# The stripped copy of the stub that zaf-pack.exe embeds: its size bound, no symbols, the DLLs
# it imports, no "ZAF" in its last 2515 bytes and one settings block, as the native tests check
# the Linux stub.
cmake -DSTUB="$win_dir/zaf-sfx.exe" -DOBJDUMP=x86_64-w64-mingw32-objdump -P tests/stub/check_footprint.cmake

# Wine: 64-bit only, quiet, its prefix made once; a persistent server, so that no test's
# child starts it (and passes it a file size limit).
export WINEPREFIX=${WINEPREFIX:-$win_dir/wine-prefix}
export WINEDEBUG=-all
wine_loader=/usr/lib/wine/wine64
[ -x "$wine_loader" ] || wine_loader=$(command -v wine64 || command -v wine)
export WINELOADER=$wine_loader
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Initialising the wine prefix $WINEPREFIX" >&2
  timeout 300 wineboot -i >/dev/null 2>&1 || true
fi
# The server that wineboot left exits when idle, and the next one would be started by a test's
# child: end it and start one that stays until this script ends.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# A first run, so that the tests do not pay wine's start-up.
timeout 120 "$WINELOADER" "$win_dir/zaf-sfx.exe" </dev/null >/dev/null 2>&1 || true

export ZAF_TEST_WINE=$WINELOADER
export ZAF_TEST_SFX=$win_dir/zaf-sfx.exe

# Tests whose expectations belong to the POSIX layer and that the Windows tests restate:
#   StoredNameFallback, CannotFindMyself, QuietMode.StatusesStayTheSame, DirectoryPosition:
#     an argv[0] that names another file or none; Windows gives the program its own path.
#   ExtractionDiskFull: expects drive C; Windows names the real drive (WindowsDrive).
#   TerminalAnswer, ExtractionInterrupt: byte-exact terminal output; wine draws its console
#     with escape sequences (WindowsConsole, WindowsConsoleInterrupt).
#   ZafPackDiskFull: its size limits assume the size of the Linux stub.
posix_only='*StoredNameFallback.*:*CannotFindMyself.*:QuietMode.StatusesStayTheSame:*DirectoryPosition.*'
posix_only+=':ExtractionDiskFull.*'
posix_only+=':*TerminalAnswer.*:ExtractionInterrupt.*:ZafPackDiskFull.*'

status=0
echo "== process tests, zaf-sfx.exe under wine, zaf-pack of this system" >&2
timeout "$pass_timeout" "$native_dir/tests/zaf_process_tests" --gtest_filter="-$posix_only" || status=1

# zaf-pack.exe itself: on request (ZAF_WINE_PACK_TESTS=1) until its create finds the stub
# zaf-sfx.exe beside it without --stub.
if [ "${ZAF_WINE_PACK_TESTS:-0}" = 1 ]; then
  echo "== zaf-pack tests, zaf-pack.exe under wine" >&2
  ZAF_TEST_PACK=$win_dir/zaf-pack.exe timeout "$pass_timeout" "$native_dir/tests/zaf_process_tests" \
    --gtest_filter="*ZafPack*:*RoundTrip*:*Refused*:*Truncat*:WindowsStub.*-$posix_only" || status=1
fi
exit $status
