#!/usr/bin/env bash
# Every C and C++ file of the tree is as the repo's .clang-format lays it out
# (clang-format 14, Debian 12's). Prints the files that are not.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cc' '*.h' '*.c' |
  sort -u | while read -r f; do [[ -f "$f" ]] && echo "$f"; done)
if clang-format --dry-run -Werror "${files[@]}" 2>/tmp/quillimo-format.$$; then
  echo "format: 1 passed, 0 failed (${#files[@]} files)"
  rm -f /tmp/quillimo-format.$$
else
  grep -o '^[^:]*:[0-9]*' /tmp/quillimo-format.$$ | sort -u | head -40
  rm -f /tmp/quillimo-format.$$
  echo "format: 0 passed, 1 failed (run clang-format -i on the files above)"
  exit 1
fi
