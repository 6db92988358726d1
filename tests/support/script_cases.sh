# Cases for the shell tests: start, fail, expect_eq, expect_in, and the JUnit-style report that ./corvantis test counts. Sourced.
cases=() failures=()
start() { cases+=("$1"); printf '[ RUN ] %s\n' "$1"; }
fail() { failures[${#cases[@]}-1]+="$*"$'\n'; printf 'FAIL %s: %s\n' "${cases[-1]}" "$*" >&2; }
expect_eq() {  # what expected actual
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}
expect_in() {  # what needle haystack
  case "$3" in *"$2"*) ;; *) fail "$1: expected '$2' in: $3" ;; esac
}

# Writes the report of every case started; true when none failed.
write_report() {  # suite-name report-file
  local i
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuites>\n'
    printf '<testsuite name="%s" tests="%d">\n' "$1" "${#cases[@]}"
    for i in "${!cases[@]}"; do
      if [ -n "${failures[$i]:-}" ]; then
        printf '<testcase name="%s" classname="%s"><failure message="failed"/></testcase>\n' "${cases[$i]}" "$1"
      else
        printf '<testcase name="%s" classname="%s"/>\n' "${cases[$i]}" "$1"
      fi
    done
    printf '</testsuite>\n</testsuites>\n'
  } >"$2"
  [ ${#failures[@]} -eq 0 ]
}
