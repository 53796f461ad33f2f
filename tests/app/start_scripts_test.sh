#!/usr/bin/env bash
# The start scripts do no work they need not, with stand-ins for the package
# tools, npm, apt-get and cmake on the PATH that note each call:
#   - `bash scripts/setup` with every package installed asks dpkg once for
#     all of them and installs nothing;
#   - `bash scripts/run` on a data directory a running app holds is refused
#     at once with status 1, naming the directory and the app's process,
#     before any set-up or build (no tool is called at all).
#
#   start_scripts_test.sh <source directory>
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/data"
for tool in npm apt-get sudo cmake ninja; do
  printf '#!/bin/sh\necho %s >>"%s/called"\nexit 1\n' "$tool" "$work" >"$work/bin/$tool"
done
# dpkg-query: every package asked about is installed.
cat >"$work/bin/dpkg-query" <<EOF_QUERY
#!/bin/sh
echo dpkg-query >>"$work/called"
shift 2
for p in "\$@"; do echo "\$p install ok installed"; done
EOF_QUERY
chmod +x "$work/bin"/*
failed=0

status=0
PATH="$work/bin:$PATH" bash "$source_dir/scripts/setup" </dev/null >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || { echo "scripts/setup exited with $status"; cat "$work/out" "$work/err"; failed=1; }
if [ "$(cat "$work/called" 2>/dev/null)" != dpkg-query ]; then
  echo "scripts/setup called, one per line:"; cat "$work/called"; failed=1
fi
rm -f "$work/called"

# The running app's lock, as the app holds it.
echo 4242 >"$work/data/app.lock"
exec 8>>"$work/data/app.lock"
flock -n 8
status=0
PATH="$work/bin:$PATH" LM_DATA_DIR="$work/data" bash "$source_dir/scripts/run" </dev/null >"$work/out" 2>"$work/err" ||
  status=$?
[ "$status" -eq 1 ] || { echo "scripts/run exited with $status, not 1"; failed=1; }
grep -qF "run: the data directory $work/data is in use by another brickfan (process 4242)" "$work/err" ||
  { echo "no refusal naming the directory and the process"; cat "$work/err"; failed=1; }
if [ -e "$work/called" ]; then echo "set-up or build ran first:"; cat "$work/called"; failed=1; fi
if [ -s "$work/out" ]; then echo "standard output is not empty"; failed=1; fi
exit "$failed"
