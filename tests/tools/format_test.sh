#!/usr/bin/env bash
# The C++ sources follow the tree's .clang-format: a file that clang-format
# would change fails, named with the first lines it would change.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
if ! command -v clang-format >/dev/null; then
    echo "SKIP [format]: clang-format missing (Debian package clang-format)"
    exit 77
fi
cd "$root" || exit 1
# The tracked sources when this is a git checkout, else every source below the
# source folders (a copy without .git).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o \
        -path ./node_modules -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
fails=0
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
        echo "FAIL [format]: $f differs from clang-format's layout:" >&2
        clang-format --style=file "$f" | diff "$f" - | head -8 >&2
        fails=$((fails + 1))
    fi
done
[ ${#files[@]} -gt 0 ] || { echo "FAIL [format]: no sources found" >&2; exit 1; }
[ $fails -eq 0 ] && echo "format: ${#files[@]} sources follow .clang-format"
exit $((fails > 0))
