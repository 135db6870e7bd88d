#!/usr/bin/env bash
# Installs the programs in three layouts and runs a pack-and-extract demo from each, with the
# tool finding its stub where that layout put it:
#   the default build under a prefix given at install time, as ~/.local (bin/, lib/zaf/)
#   a build for /usr with LIBDIR lib64 (bin/, lib64/zaf/), installed through DESTDIR
#   the same with the stub in libexec/zaf/
# checks the manual pages and the bash completion; then builds the Debian package, checks its
# files, fields, changelog and copyright, runs lintian on it (failing on any error or warning)
# and runs the demo once more from the package's unpacked contents.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh lintian dpkg-dev file
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zaf-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "test-install: $*" >&2; exit 1; }
# Whether the build made the DOS stub (it needs g++-multilib): every install then carries it.
dos_stub=0
[ -f build/zaf-sfx-dos.exe ] && dos_stub=1

# The programs as built keep their symbols (the stub's in build/.debug/); the stub's copy
# that the tool uses and an install copies has none.
for program in build/zaf-pack build/.debug/zaf-sfx; do
    ! objdump -t "$program" | grep -q '^no symbols' || fail "$program was stripped at link time"
done
objdump -t build/zaf-sfx | grep -q '^no symbols' || fail "build/zaf-sfx is not stripped"

# The files an install holds under its prefix, given the stub's folder.
installed_files() {
    echo bin/zaf-pack "$1/zaf-sfx" share/man/man1/zaf-pack.1.gz share/man/man1/zaf-sfx.1.gz \
         share/bash-completion/completions/zaf-pack share/zsh/site-functions/_zaf-pack \
         share/doc/zaf-pack/copyright
}

# Checks an install under $1 whose stub lies in $2 (relative to $1), made by the build in $3:
# every file there, the programs executable, the stub that build's stripped copy, the manual
# pages formatting without a warning and naming the stub's folder, and --help naming it as
# seen from bin/.
check_install() {
    local prefix="$1" stub_dir="$2" build_dir="$3" f page
    for f in $(installed_files "$stub_dir"); do
        [ -f "$prefix/$f" ] || fail "$f was not installed under $prefix"
    done
    [ -x "$prefix/bin/zaf-pack" ] && [ -x "$prefix/$stub_dir/zaf-sfx" ] || fail "the programs under $prefix are not executable"
    cmp -s "$prefix/$stub_dir/zaf-sfx" "$build_dir/zaf-sfx" || fail "$prefix/$stub_dir/zaf-sfx is not $build_dir/zaf-sfx"
    # The DOS stub beside it, where the build made one: a plain file, no program of this system.
    if [ -f "$build_dir/zaf-sfx-dos.exe" ]; then
        [ "$(stat -c %a "$prefix/$stub_dir/zaf-sfx-dos.exe" 2>/dev/null)" = 644 ] ||
            fail "$stub_dir/zaf-sfx-dos.exe is not installed under $prefix with mode 644"
    fi
    for page in zaf-pack zaf-sfx; do
        local warnings
        warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 2>&1)
        [ -z "$warnings" ] || fail "$page.1: $warnings"
        zcat "$prefix/share/man/man1/$page.1.gz" | grep -qF "$stub_dir/" || fail "$page.1 does not name $stub_dir/"
    done
    local from_bin
    from_bin=$(realpath -m --relative-to="$prefix/bin" "$prefix/$stub_dir")
    "$prefix/bin/zaf-pack" create --help | tr -s ' \n' ' ' | grep -qF "else $from_bin/zaf-sfx from it" ||
        fail "zaf-pack create --help under $prefix does not name $from_bin/zaf-sfx"
}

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

# ---- the default build, installed under a home's .local, run through PATH from a folder
# that holds no stub of its own
prefix="$scratch/home/.local"
cmake --install build --prefix "$prefix" --strip >/dev/null
check_install "$prefix" lib/zaf build
PATH="$prefix/bin:$PATH" demo zaf-pack "$scratch/demo-local"
echo "test-install: pack and extract from $prefix (bin/, lib/zaf/) work"

# The completion offers the commands and an extract's entry names.
completion=$(PATH="$prefix/bin:$PATH" bash -c '
    source "$1/share/bash-completion/completions/zaf-pack"
    COMP_WORDS=(zaf-pack ""); COMP_CWORD=1; _zaf_pack; echo "${COMPREPLY[*]}"
    COMP_WORDS=(zaf-pack extract "$2" N); COMP_CWORD=3; _zaf_pack; echo "${COMPREPLY[*]}"' _ "$prefix" \
    "$scratch/demo-local/DEMO.EXE")
[ "$completion" = $'create list test extract --help --version -V\nNOISEDAT.BIN NOTES.TXT' ] ||
    fail "unexpected completion: $completion"

# The zsh completion at least parses, where zsh is there.
if command -v zsh >/dev/null 2>&1; then
    zsh -n "$prefix/share/zsh/site-functions/_zaf-pack" || fail "_zaf-pack does not parse"
fi

# ---- two more layouts, from one more build folder configured for /usr and installed
# through DESTDIR: the stub's folder as seen from bin/ is compiled into the tool, so each
# layout is a build of its own
layout_build="$root/build-layouts"
layout() {
    local name="$1" stub_dir="$2"
    shift 2
    cmake -S "$root" -B "$layout_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAF_BUILD_TESTS=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
    cmake --build "$layout_build" >/dev/null
    local destdir="$scratch/root-$name"
    DESTDIR="$destdir" cmake --install "$layout_build" --strip >/dev/null
    check_install "$destdir/usr" "$stub_dir" "$layout_build"
    demo "$destdir/usr/bin/zaf-pack" "$scratch/demo-$name"
    echo "test-install: pack and extract from $destdir/usr (bin/, $stub_dir/) work"
}
layout lib64 lib64/zaf -DCMAKE_INSTALL_LIBDIR=lib64 -DZAF_STUB_INSTALL_DIR=
layout libexec libexec/zaf -DCMAKE_INSTALL_LIBDIR=lib64 -DZAF_STUB_INSTALL_DIR=libexec/zaf

# ---- the Debian package: the default build's files under /usr, with the package's own
rm -f build/zaf-pack_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/zaf-pack_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in $(installed_files lib/zaf) share/doc/zaf-pack/changelog.Debian.gz share/lintian/overrides/zaf-pack; do
    grep -q " \./usr/$f\$" <<<"$contents" || fail "$deb lacks /usr/$f"
done
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Maintainer)" = "zaf-sfx maintainers <maintainers@zaf-sfx.org>" ] || fail "Maintainer: $(field Maintainer)"
[ "$(field Suggests)" = "bash-completion" ] || fail "Suggests: $(field Suggests)"
# The dependencies dpkg-shlibdeps read from the programs: the package names alone.
depends=$(field Depends)
depended=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for lib in libc6 libstdc++6 libgcc-s1; do
    grep -qxF "$lib" <<<"$depended" || fail "Depends lacks $lib: $depends"
done
[ "$(field Description | wc -l)" -gt 3 ] || fail "no extended description"
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
[ "$changelog_version" = "$(field Version)" ] ||
    fail "the changelog's newest entry is $changelog_version, the package $(field Version)"
# The copyright file's licence is LICENSE's text, as Debian writes it.
awk '/^License: Expat$/ { text = ""; next } { text = text $0 "\n" } END { printf "%s", text }' packaging/copyright |
    sed 's/^ \.$//; s/^ //' >"$scratch/licence-in-copyright"
sed -n '/^Permission is hereby granted/,$p' LICENSE | cmp -s - "$scratch/licence-in-copyright" ||
    fail "packaging/copyright's licence text differs from LICENSE"

if [ -f build/zaf-sfx-dos.exe ]; then
    grep -q "^-rw-r--r-- .* \./usr/lib/zaf/zaf-sfx-dos.exe\$" <<<"$contents" ||
        fail "$deb does not hold /usr/lib/zaf/zaf-sfx-dos.exe with mode 644"
fi
dpkg-deb -x "$deb" "$scratch/unpacked"
cmp -s "$scratch/unpacked/usr/lib/zaf/zaf-sfx" build/zaf-sfx || fail "the package's stub is not the build's stripped copy"
objdump -t "$scratch/unpacked/usr/bin/zaf-pack" | grep -q '^no symbols' || fail "the package's zaf-pack is not stripped"

echo "test-install: lintian --fail-on error,warning $deb" >&2
lintian --fail-on error,warning --display-info "$deb" || fail "lintian finds errors or warnings in $deb"

demo "$scratch/unpacked/usr/bin/zaf-pack" "$scratch/demo-deb"
echo "test-install: $deb holds the install's files and its zaf-pack works"
