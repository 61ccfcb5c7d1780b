#!/usr/bin/env bash
# Compares the dynamic symbols a shared library defines with the list stored for it, so that
# moving code between files and libraries cannot change what hosts and other modules link to.
# Usage: check-exports.sh [--update] <nm> <library file> <stored list>
# Each line of a list is a symbol's type letter and its name; addresses and sizes are left out.
# A list is written from the main build of the library before a change of its exports.
set -euo pipefail

update=0
if [[ "${1:-}" == "--update" ]]; then
  update=1
  shift
fi
if [[ $# -ne 3 ]]; then
  echo "usage: $0 [--update] <nm> <library file> <stored list>" >&2
  exit 2
fi
nm_tool=$1
library=$2
stored=$3

# Only the library's own definitions count. Weak symbols and weak or unique objects (W, V, w, v,
# u) are the copies of inline and template code the compiler emits where it did not inline:
# every user has its own, and which ones appear changes with optimisation and sanitizers. The
# sanitizers' instrumentation adds symbols of its own (ODR indicators and the like) as well.
current=$("$nm_tool" -D --defined-only --format=posix "$library" |
  awk '$2 !~ /^[WVwvu]$/ { print $2, $1 }' |
  grep -Ev ' (__odr_asan|__asan_|__ubsan_|__sanitizer_|__lsan_|__sancov_)' |
  LC_ALL=C sort -u)

if [[ $update -eq 1 ]]; then
  printf '%s\n' "$current" >"$stored"
  echo "wrote $(wc -l <"$stored") symbols of $(basename "$library") to $stored"
  exit 0
fi

if [[ ! -f "$stored" ]]; then
  echo "no stored export list $stored" >&2
  exit 1
fi
if ! difference=$(diff <(LC_ALL=C sort -u "$stored") <(printf '%s\n' "$current")); then
  echo "$(basename "$library") exports differ from $stored ('<' stored only, '>' built only):"
  printf '%s\n' "$difference"
  echo "If the change is meant, rewrite the list: $0 --update $nm_tool $library $stored"
  exit 1
fi
echo "$(basename "$library"): $(wc -l <"$stored") exported symbols as stored"
