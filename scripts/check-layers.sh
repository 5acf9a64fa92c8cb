#!/usr/bin/env bash
# Layers point down: no file under platform/ may include a header that lives in one of
# the folders above it (the program, the scope view, the channels, the plug-ins, the
# libraries built on the layers). Exits non-zero and names each such include.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

upper=(app scope channel plugins osspecific httpd preview mediawrite runner)
existing=()
for d in "${upper[@]}"; do [ -d "$d" ] && existing+=("$d"); done

# Header names that only the upper folders provide.
declare -A upperHeaders=()
declare -A platformHeaders=()
while IFS= read -r f; do platformHeaders["$(basename "$f")"]=1; done \
  < <(find platform -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inc' \))
if [ ${#existing[@]} -gt 0 ]; then
  while IFS= read -r f; do
    b="$(basename "$f")"
    [ -z "${platformHeaders[$b]:-}" ] && upperHeaders["$b"]=1
  done < <(find "${existing[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inc' \))
fi

fail=0
while IFS= read -r line; do
  file="${line%%:*}"
  rest="${line#*:}"; rest="${rest#*:}"
  name="$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1/' <<<"$rest")"
  first="${name%%/*}"
  if [[ "$name" == *../* ]] || [ -n "${upperHeaders[$(basename "$name")]:-}" ] ||
     { [[ "$name" == */* ]] && printf '%s\n' "${upper[@]}" | grep -qx "$first"; }; then
    echo "layers: $file includes \"$name\", a header from above platform/" >&2
    fail=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' platform \
           --include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.inc' || true)

# Include folders named in the layers' build files must not reach up either.
while IFS= read -r line; do
  echo "layers: ${line%%:*} names a folder above platform/: ${line#*:}" >&2
  fail=1
done < <(grep -rnE '\.\./\.\./(app|scope|channel|plugins|osspecific|httpd|preview|mediawrite|runner)|PROJECT_SOURCE_DIR\}/(app|scope|channel|plugins|osspecific|httpd|preview|mediawrite|runner)' \
           platform --include=CMakeLists.txt || true)

exit $fail
