#!/usr/bin/env bash
# The start scripts do no work they need not, with stand-ins for the package
# tools, npm, apt-get and cmake on the PATH that note each call:
#   - `bash scripts/setup` with every package installed asks dpkg once for
#     all of them and installs nothing; with one missing it installs it, and
#     says so (as its tools do) on standard error only;
#   - `bash scripts/run` on a data directory a running app holds is refused
#     at once with status 1, naming the directory and the app's process,
#     before any set-up or build (no tool is called at all);
#   - `bash scripts/run` passes each line of the build's progress to its
#     standard error as it comes, also when that is a file (the build's
#     stand-in waits for its first line to arrive there before it goes on).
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
# dpkg-query: every package asked about is installed, but $MISSING.
cat >"$work/bin/dpkg-query" <<EOF_QUERY
#!/bin/sh
echo dpkg-query >>"$work/called"
shift 2
for p in "\$@"; do [ "\$p" = "\${MISSING:-}" ] || echo "\$p install ok installed"; done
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

# One package missing: apt-get installs it, talking on standard output as
# it does; none of it reaches the caller's standard output.
mkdir -p "$work/install"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/called"\necho "Reading package lists..."\n' "$work" >"$work/install/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$work/install/sudo"
chmod +x "$work/install"/*
status=0
PATH="$work/install:$work/bin:$PATH" MISSING=mold bash "$source_dir/scripts/setup" </dev/null >"$work/out" 2>"$work/err" ||
  status=$?
[ "$status" -eq 0 ] || { echo "scripts/setup with mold missing exited with $status"; cat "$work/out" "$work/err"; failed=1; }
if ! grep -q '^apt-get install .* mold$' "$work/called"; then echo "mold was not installed"; cat "$work/called"; failed=1; fi
grep -qF 'setup: installing mold' "$work/err" || { echo "setup did not say what it installs"; failed=1; }
if [ -s "$work/out" ]; then echo "scripts/setup wrote to standard output:"; cat "$work/out"; failed=1; fi
rm -f "$work/called"

# The build's progress line by line: scripts/run from a copy of the scripts
# (its build directory and lock inside the copy), with a build stand-in that
# prints a line and waits up to 30 s for it to reach the file the script's
# standard error goes to.
mkdir -p "$work/src/scripts" "$work/src/app" "$work/build" "$work/data2"
cp "$source_dir/scripts/run" "$source_dir/scripts/setup" "$source_dir/scripts/ccache-env" "$work/src/scripts/"
cp "$source_dir/app/data-directory.sh" "$work/src/app/"
ln -s "$source_dir/.cache" "$work/src/.cache"
cat >"$work/build/cmake" <<EOF_CMAKE
#!/bin/sh
[ "\$1" = --build ] || exit 0
echo "[1/2] Building the first step"
tries=0
until grep -qF '[1/2] Building the first step' "$work/err"; do
  tries=\$((tries + 1))
  [ "\$tries" -lt 300 ] || { echo held >"$work/held"; exit 1; }
  sleep 0.1
done
echo "[2/2] Building the second step"
exit 1
EOF_CMAKE
chmod +x "$work/build/cmake"
status=0
PATH="$work/build:$work/bin:$PATH" LM_DATA_DIR="$work/data2" JOBS=2 bash "$work/src/scripts/run" </dev/null \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || { echo "scripts/run went on after a failed build"; failed=1; }
if [ -e "$work/held" ] || ! grep -qF '[2/2] Building the second step' "$work/err"; then
  echo "the build's first line did not come before the build went on:"; cat "$work/err"; failed=1
fi
if [ -s "$work/out" ]; then echo "scripts/run wrote to standard output:"; cat "$work/out"; failed=1; fi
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
