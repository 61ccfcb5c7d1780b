#!/usr/bin/env bash
# Checks C and C++ sources against .clang-format.
#   tools/format-check.sh --all          every tracked source file
#   tools/format-check.sh --since REV    only the lines changed since REV (committed or not)
# Prints what drifts and answers 1 when anything does; formats nothing.
set -uo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 --all | --since REV" >&2
  exit 2
}

patterns=('*.h' '*.hpp' '*.c' '*.cc' '*.cpp')

case "${1:-}" in
  --all)
    [[ $# -eq 1 ]] || usage
    mapfile -t files < <(git ls-files -- "${patterns[@]}")
    drifting=()
    for file in "${files[@]}"; do
      [[ -f "$file" ]] || continue
      if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        drifting+=("$file")
      fi
    done
    if [[ ${#drifting[@]} -gt 0 ]]; then
      printf 'format-check: %s drifts from .clang-format\n' "${drifting[@]}"
      echo "format-check: ${#drifting[@]} of ${#files[@]} files (clang-format -i FILE mends one)"
      exit 1
    fi
    ;;
  --since)
    [[ $# -eq 2 ]] || usage
    revision=$2
    git rev-parse --verify --quiet "$revision^{commit}" >/dev/null || {
      echo "format-check: $revision is not a revision" >&2
      exit 2
    }
    # The lines changed since REV are those changed since the fork point from it, so that a REV
    # that moved on (main) does not count its own new lines. git clang-format compares the
    # working tree with that commit and formats only the changed lines; --diff prints what it
    # would change instead of changing it.
    base=$(git merge-base "$revision" HEAD) || base=$revision
    output=$(git clang-format --diff "$base" -- "${patterns[@]}" 2>&1)
    case "$output" in
      "" | *"no modified files to format"* | *"did not modify any files"*) ;;
      *)
        echo "$output"
        echo "format-check: lines changed since $revision drift from .clang-format" \
             "(git clang-format $base mends them)"
        exit 1
        ;;
    esac
    ;;
  *) usage ;;
esac
exit 0
