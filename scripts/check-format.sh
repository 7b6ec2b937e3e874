#!/usr/bin/env bash
# Fails when clang-format 14 would change any tracked C++ file, and names the files.
# Usage: scripts/check-format.sh
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

formatter=$(command -v clang-format-14 || true)
[ -n "$formatter" ] || { echo "check-format: clang-format-14 is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

mapfile -t files < <(git ls-files '*.cpp' '*.h')
unformatted=()
for file in "${files[@]}"; do
    "$formatter" --dry-run --Werror "$file" > /dev/null 2>&1 || unformatted+=("$file")
done

if [ ${#unformatted[@]} -gt 0 ]; then
    printf 'check-format: not formatted: %s\n' "${unformatted[@]}" >&2
    echo "check-format: run clang-format-14 -i on them" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
