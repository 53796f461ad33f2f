# One app per data directory, for the scripts that start it (sourced by
# app/run-with-community.sh and scripts/run): the app keeps an flock on the
# directory's "app.lock" for its life, its process id in the file.
#
#   refuse_data_directory_in_use <directory>
#
# exits with status 1, naming the directory and the process that holds it,
# when a running app holds it; returns at once otherwise.
refuse_data_directory_in_use() {
  local directory=$1 holder
  if [ ! -e "$directory/app.lock" ] || flock -n "$directory/app.lock" true; then return 0; fi
  holder=$(head -n 1 "$directory/app.lock" 2>/dev/null || true)
  echo "run: the data directory $directory is in use by another brickfan${holder:+ (process $holder)};" \
    "quit it first, or set LM_DATA_DIR to another directory" >&2
  exit 1
}
