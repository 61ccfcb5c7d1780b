#!/usr/bin/env bash
# House checks: every header has #pragma once, no tabs, Linux system headers stay inside the
# platform layer (and the host tools), and no include climbs out of its folder with "../", which
# would pass the walls between the platform's rooms.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
fail() { echo "house-check: $*"; status=1; }

mapfile -t sources < <(git ls-files '*.h' '*.hpp' '*.cpp' '*.c' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' '*.sh' '*.rc')

for file in "${sources[@]}"; do
  [[ -f "$file" ]] || continue
  if grep -q $'\t' "$file"; then fail "$file: contains a tab"; fi
done

for file in "${sources[@]}"; do
  [[ -f "$file" && "$file" == *.h ]] || continue
  grep -q '^#pragma once' "$file" || fail "$file: header without #pragma once"
done

system_headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(dlfcn\.h|unistd\.h|fcntl\.h|pthread\.h|termios\.h|spawn\.h|sys/[a-z_/]+\.h|X11/[A-Za-z_/]+\.h)>'
for file in "${sources[@]}"; do
  [[ -f "$file" ]] || continue
  case "$file" in platform/*|tools/*|devlink/link/*) continue ;; esac
  if grep -Eq "$system_headers" "$file"; then
    fail "$file: includes a Linux system header outside the platform layer"
  fi
done

for file in "${sources[@]}"; do
  [[ -f "$file" ]] || continue
  case "$file" in *.cmake | *CMakeLists.txt | *.sh) continue ;; esac
  if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(\.\./|[^"]*/\.\./)' "$file"; then
    fail "$file: includes a header through ../"
  fi
done

exit $status
