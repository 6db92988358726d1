# Runs ctest suites and counts what their JUnit-style reports say, for test and stress.
# Sourced after common.sh, never run. Adds to passed and failed.
passed=0 failed=0

# Counts the cases of every JUnit-style report under a directory:
# prints "passed failed".
count_reports() {
  awk '
    /<testcase / { name = $0; open = ($0 !~ /\/>[[:space:]]*$/);
                   notrun = ($0 ~ /status="notrun"/ || $0 ~ /result="skipped"/);
                   failed = 0; if (!open) { tally() } ; next }
    /<failure/   { failed = 1 }
    /<skipped/   { notrun = 1 }
    /<\/testcase>/ { if (open) { open = 0; tally() } }
    function tally() { if (failed) f++; else if (!notrun) p++ }
    END { printf "%d %d\n", p, f }
  ' "$@" /dev/null
}

run_suite() {  # preset ctest-args...
  local preset=$1; shift
  local reports="$root/$preset/reports"
  find "$reports" -name '*.xml' -delete 2>/dev/null || true
  say "Running the $preset tests"
  local rc=0
  ctest --test-dir "$root/$preset" --output-on-failure "$@" || rc=$?
  local expected
  expected=$(ctest --test-dir "$root/$preset" -N "$@" | awk '/Total Tests:/ { print $3 }')
  local got
  got=$(find "$reports" -name '*.xml' | wc -l)
  local p f
  read -r p f < <(count_reports $(find "$reports" -name '*.xml'))
  # An executable that died before writing its report counts as one failure.
  if [ "$got" -lt "$expected" ]; then f=$((f + expected - got)); fi
  if [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi
  passed=$((passed + p)); failed=$((failed + f))
}

# Sums the figures the hardening runs record in their reports (gtest
# properties) into one line. A fuzz run that died before its report counts
# as a fault.
hardening_line() {
  local reports=() dead=0 name dir preset
  for preset in "${windows_presets[@]}"; do reports+=("$root/$preset/reports"); done
  reports+=("$root/fuzz/reports")
  for name in hardening_fuzz core_fuzz; do
    for dir in "${reports[@]}"; do
      if [ -f "$(dirname "$dir")/CTestTestfile.cmake" ] &&
         ctest --test-dir "$(dirname "$dir")" -N -R "^$name\$" | grep -q 'Total Tests: 1' &&
         [ ! -f "$dir/$name.xml" ]; then
        dead=$((dead + 1))
      fi
    done
  done
  find "${reports[@]}" -name '*.xml' 2>/dev/null | xargs -r cat | awk -v dead="$dead" '
    {
      while (match($0, /<property name="[a-z_]+" value="-?[0-9]+"/)) {
        p = substr($0, RSTART, RLENGTH); $0 = substr($0, RSTART + RLENGTH)
        split(p, q, "\""); v[q[2]] += q[4]
      }
    }
    END {
      printf "hardening: fuzz %d inputs (%d refused), %d faults; ", v["fuzz_inputs"], v["fuzz_refused"], v["fuzz_faults"] + dead
      printf "soak %d frames, %d changes, %d torn, %d hangs; ", v["soak_frames"], v["soak_changes"], v["soak_torn"], v["soak_hangs"]
      printf "lifetime %d cycles, memory growth %d KiB\n", v["lifetime_cycles"], v["lifetime_growth_kib"]
    }'
}

# Everything a suite needs, built under the lock, which is then let go: the
# tests start ./corvantis themselves.
prepare_suites() {
  build_lock
  setup_packages
  build_all
  make_prefix
  build_unlock
}

# The last two lines of a run, and its status.
finish_suites() {
  hardening_line
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
