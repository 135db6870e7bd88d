#!/usr/bin/env bash
# Checks that every #include of the program's own headers runs down the layers:
#   platform  <- base <- archive, codec <- extract <- driver
# (a folder may include itself and any folder to its left), and that nothing under src/
# includes the tool. With --self-test, plants a wrong include in a copy of the tree and
# requires the check to catch it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# What each folder of src/ may include besides itself.
allowed_for() {
    case "$1" in
        platform) echo "" ;;
        base) echo "platform" ;;
        archive) echo "base platform" ;;
        codec) echo "base platform" ;;
        extract) echo "codec archive base platform" ;;
        driver) echo "extract codec archive base platform" ;;
        *) echo "UNKNOWN" ;;
    esac
}

check_tree() {
    local src="$1" bad=0 file layer target allowed line
    for file in $(cd "$src" && find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | sort); do
        layer="${file%%/*}"
        allowed="$(allowed_for "$layer")"
        if [ "$allowed" = "UNKNOWN" ]; then
            echo "layers: src/$file lies in a folder that is no layer" >&2
            bad=1
            continue
        fi
        while IFS= read -r line; do
            target="$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")"
            case "$target" in
                */*) ;;
                *) echo "layers: src/$file includes \"$target\", a header of no layer" >&2; bad=1; continue ;;
            esac
            local folder="${target%%/*}"
            [ "$folder" = "$layer" ] && continue
            if ! grep -qw -- "$folder" <<<"$allowed"; then
                echo "layers: src/$file ($layer) includes \"$target\" ($folder), which lies above it or outside src/" >&2
                bad=1
            fi
        done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src/$file" || true)
    done
    return $bad
}

if [ "${1:-}" = "--self-test" ]; then
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    cp -r "$root/src" "$scratch/src"
    check_tree "$scratch/src" || { echo "layers self-test: the tree as it stands fails" >&2; exit 1; }
    for plant in 'codec/expand.cpp:extract/channels.h' 'base/exit.cpp:archive/directory.h' \
                 'platform/memory.cpp:base/report.h' 'archive/locate.cpp:driver/driver.h' \
                 'extract/extract.cpp:commands.h'; do
        rm -rf "$scratch/src" && cp -r "$root/src" "$scratch/src"
        echo "#include \"${plant#*:}\"" >>"$scratch/src/${plant%%:*}"
        if check_tree "$scratch/src" 2>/dev/null; then
            echo "layers self-test: a planted include of ${plant#*:} in ${plant%%:*} was not caught" >&2
            exit 1
        fi
    done
    echo "layers self-test: every planted wrong include was caught"
    exit 0
fi

check_tree "$root/src"
echo "layers: every include of src/ runs down the layers"
