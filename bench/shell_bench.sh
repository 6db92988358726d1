# What the bench's shell jobs share: wall-clock seconds of a run, the best of rounds, the user job's overwrite option. Sourced.
now() { echo "$EPOCHREALTIME"; }
seconds() {  # command...: wall-clock seconds of one run
  local begin end
  begin=$(now)
  "$@" </dev/null >/dev/null 2>&1
  end=$(now)
  awk -v b="$begin" -v e="$end" 'BEGIN { printf "%.4f\n", e - b }'
}
best() { sort -g | head -n 1; }

# True when `SCRIPT resize --help` names an option: the job may refuse to
# replace an output file without --overwrite, and it may not know it yet.
resize_knows() {  # script option
  "$1" resize --help 2>&1 </dev/null | grep -q -- "$2"
}
