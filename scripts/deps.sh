#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Idempotent: does nothing on a machine that has them all. Extra package names may be given
# as arguments (the benchmark script asks for its peers this way).
set -euo pipefail

# The DOS stub and its tests: the 32-bit headers for gcc -m16, DOSBox, and FAT floppy images.
wanted=(cmake ninja-build g++ clang libgtest-dev libbenchmark-dev libcli11-dev groff-base
        g++-multilib dosbox dosfstools mtools python3 "$@")
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
# The fuzz build needs the sanitizer and libFuzzer runtime of whichever clang the machine has.
clang_runtime() {
  local major
  major="$(clang --version 2>/dev/null | sed -nE 's/.*clang version ([0-9]+).*/\1/p' | head -1)"
  [ -n "$major" ] && echo "libclang-rt-$major-dev"
}
if command -v clang >/dev/null 2>&1; then
  runtime="$(clang_runtime)"
  if [ -n "$runtime" ] && ! dpkg-query -W -f='${Status}' "$runtime" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$runtime")
  fi
fi
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
if runtime="$(clang_runtime)" && ! dpkg-query -W -f='${Status}' "$runtime" 2>/dev/null | grep -q "install ok installed"; then
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$runtime" >/dev/null
fi
