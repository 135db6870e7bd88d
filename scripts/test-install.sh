#!/usr/bin/env bash
# Installs the default build into a scratch prefix and runs a pack-and-extract demo from
# there, with the tool finding its stub where the install put it; checks the manual pages
# and the bash completion; then builds the Debian package and checks that it holds the same
# files, and runs the demo once more from the package's unpacked contents.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

cmake --preset default >/dev/null
cmake --build --preset default >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zaf-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install build --prefix "$prefix" >/dev/null

installed=(bin/zaf-pack lib/zaf/zaf-sfx share/man/man1/zaf-pack.1 share/man/man1/zaf-sfx.1
           share/bash-completion/completions/zaf-pack share/zsh/site-functions/_zaf-pack)
# The DOS stub, where the build made it.
dos_stub=0
[ -f build/zaf-sfx-dos.exe ] && dos_stub=1 && installed+=(lib/zaf/zaf-sfx-dos.exe)
for f in "${installed[@]}"; do
    [ -f "$prefix/$f" ] || { echo "test-install: $f was not installed" >&2; exit 1; }
done
[ -x "$prefix/bin/zaf-pack" ] && [ -x "$prefix/lib/zaf/zaf-sfx" ] ||
    { echo "test-install: the programs are not executable" >&2; exit 1; }
if [ $dos_stub = 1 ] && [ "$(stat -c %a "$prefix/lib/zaf/zaf-sfx-dos.exe")" != 644 ]; then
    echo "test-install: lib/zaf/zaf-sfx-dos.exe has mode $(stat -c %a "$prefix/lib/zaf/zaf-sfx-dos.exe"), not 644" >&2
    exit 1
fi

# The manual pages format without a warning.
for page in zaf-pack zaf-sfx; do
    warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$prefix/share/man/man1/$page.1" 2>&1)
    [ -z "$warnings" ] || { echo "test-install: $page.1: $warnings" >&2; exit 1; }
done

# Packs a few files with the zaf-pack under $1, runs the self-extracting file and extracts
# it with the tool, and compares everything with the originals.
demo() {
    local tool="$1" work="$2"
    mkdir -p "$work/in/docs" "$work/by-stub" "$work/by-tool"
    cp "$root/README.md" "$work/in/docs/README.md"
    for i in $(seq 1 500); do echo "line $i: the quick brown fox jumps over the lazy dog"; done > "$work/in/docs/FOX.TXT"
    head -c 50000 /dev/urandom > "$work/in/noise data.bin"
    (cd "$work" && "$tool" create DEMO.EXE in/docs "in/noise data.bin" --as NOTES.TXT=in/docs/FOX.TXT >/dev/null)
    (cd "$work/by-stub" && ../DEMO.EXE ! )
    "$tool" extract "$work/DEMO.EXE" -C "$work/by-tool" -q
    "$tool" test "$work/DEMO.EXE" >/dev/null
    for dir in by-stub by-tool; do
        cmp "$work/in/docs/README.md" "$work/$dir/README.md"
        cmp "$work/in/docs/FOX.TXT" "$work/$dir/FOX.TXT"
        cmp "$work/in/docs/FOX.TXT" "$work/$dir/NOTES.TXT"
        cmp "$work/in/noise data.bin" "$work/$dir/NOISEDAT.BIN"
    done
    # A DOS self-extracting file from the DOS stub installed beside the other (run under
    # DOSBox by scripts/test-dos.sh and scripts/demo.sh); the tool reads it like any other.
    if [ $dos_stub = 1 ]; then
        mkdir -p "$work/dos-by-tool"
        (cd "$work" && "$tool" create --target dos DOSDEMO.EXE in/docs >/dev/null)
        "$tool" list "$work/DOSDEMO.EXE" | grep -q '^Stub for: MS-DOS' ||
            { echo "test-install: list does not say DOSDEMO.EXE is for DOS" >&2; exit 1; }
        "$tool" extract "$work/DOSDEMO.EXE" -C "$work/dos-by-tool" -q
        cmp "$work/in/docs/FOX.TXT" "$work/dos-by-tool/FOX.TXT"
    fi
}

# Run through PATH, from a folder that holds no stub of its own.
PATH="$prefix/bin:$PATH" demo zaf-pack "$scratch/demo-installed"
echo "test-install: pack and extract from $prefix work"

# The completion offers the commands and an extract's entry names.
completion=$(PATH="$prefix/bin:$PATH" bash -c '
    source "$1/share/bash-completion/completions/zaf-pack"
    COMP_WORDS=(zaf-pack ""); COMP_CWORD=1; _zaf_pack; echo "${COMPREPLY[*]}"
    COMP_WORDS=(zaf-pack extract "$2" N); COMP_CWORD=3; _zaf_pack; echo "${COMPREPLY[*]}"' _ "$prefix" \
    "$scratch/demo-installed/DEMO.EXE")
[ "$completion" = $'create list test extract --help --version -V\nNOISEDAT.BIN NOTES.TXT' ] ||
    { echo "test-install: unexpected completion: $completion" >&2; exit 1; }

# The zsh completion at least parses, where zsh is there.
if command -v zsh >/dev/null 2>&1; then
    zsh -n "$prefix/share/zsh/site-functions/_zaf-pack" || { echo "test-install: _zaf-pack does not parse" >&2; exit 1; }
fi

# The Debian package holds the same files under /usr.
rm -f build/zaf-pack_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/zaf-pack_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in "${installed[@]}"; do
    grep -q " \./usr/$f\$" <<<"$contents" || { echo "test-install: $deb lacks /usr/$f" >&2; exit 1; }
done
if [ $dos_stub = 1 ] && ! grep -q "^-rw-r--r-- .* \./usr/lib/zaf/zaf-sfx-dos.exe\$" <<<"$contents"; then
    echo "test-install: $deb does not hold /usr/lib/zaf/zaf-sfx-dos.exe with mode 644" >&2
    exit 1
fi
dpkg-deb -x "$deb" "$scratch/unpacked"
demo "$scratch/unpacked/usr/bin/zaf-pack" "$scratch/demo-deb"
echo "test-install: $deb holds ${#installed[@]} files and its zaf-pack works"
