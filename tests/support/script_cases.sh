# The cases of a bash test script and their JUnit-style report, which ./corvantis test counts; sourced by the script tests.
#   start NAME; fail MESSAGE; expect_eq WHAT EXPECTED ACTUAL; write_report SUITE FILE
# write_report returns non-zero when a case failed.
cases=() failures=()
fail() { failures[${#cases[@]}-1]+="$*"$'\n'; printf 'FAIL %s: %s\n' "${cases[-1]}" "$*" >&2; }
start() { cases+=("$1"); printf '[ RUN ] %s\n' "$1"; }
expect_eq() {  # what expected actual
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}
write_report() {  # suite file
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
