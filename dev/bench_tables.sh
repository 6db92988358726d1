# The report tables of ./corvantis bench: best of rounds, the Wine builds against the native one, the memory roofs.
# Sourced by bench.sh, never run. Each reads the "level" and "timing" lines of scaler_timing.

# The best figure of each job and workload over several runs of
# scaler_timing, in the order of the first run.
best_timings() {
  awk '$1 == "level" { if (!level) print; level = 1; next }
       $1 == "timing" { k = $2 " " $3; if (!(k in best)) order[n++] = k; if ($4 > best[k]) best[k] = $4 }
       END { for (i = 0; i < n; ++i) print "timing", order[i], best[order[i]] }'
}

# The memory roof of each job (bench/roof_stream.h: the bytes the job must
# read, read once, and its output written once) and our figure over it.
roof_ratios() {  # native-timings
  echo
  echo "Memory roof (output megapixels per second) and our figure over it (target at W4 >= 0.85)"
  awk 'function roof(job) { return "roof:" substr(job, 1, 5) "-" (job ~ /nearest$/ ? "rows" : "rect") }
       $1 == "timing" { t[$2 " " $3] = $4
                        if (!($2 in seen) && $2 !~ /^roof:/ && $2 != "identity") jobs[n++] = $2
                        seen[$2] = 1 }
       END { for (i = 0; i < n; ++i) {
               printf "roof %s", jobs[i]
               for (w = 1; w <= 4; ++w) printf " %.0f", t[roof(jobs[i]) " W" w]
               printf "\n" }
             for (i = 0; i < n; ++i) {
               printf "ratio %s-roof", jobs[i]
               for (w = 1; w <= 4; ++w) { r = t[roof(jobs[i]) " W" w]
                                          printf " %.2f", (r > 0 ? t[jobs[i] " W" w] / r : 0) }
               printf "\n" } }' <(printf '%s\n' "$1")
}

# Our 32-bit time over its roof's, against the same native quotient: what the
# platform costs drops out, what our 32-bit rows cost stays.
wine_roof_ratios() {  # native-timings win32-timings
  echo
  echo "32-bit build under Wine against its own roof, over the native build against its own (target <= 1.1)"
  awk 'function roof(job) { return "roof:" substr(job, 1, 5) "-" (job ~ /nearest$/ ? "rows" : "rect") }
       NR == FNR { if ($1 == "timing") n[$2 " " $3] = $4; next }
       $1 == "timing" { w[$2 " " $3] = $4
                        if (!($2 in seen) && $2 !~ /^roof:/ && $2 != "identity") jobs[k++] = $2
                        seen[$2] = 1 }
       END { for (i = 0; i < k; ++i) {
               j = jobs[i]; printf "ratio wine-roof %s", j
               for (x = 1; x <= 4; ++x) { W = " W" x; r = roof(j) W
                 q = (w[j W] > 0 && n[r] > 0) ? (w[r] / w[j W]) / (n[r] / n[j W]) : 0
                 printf " %.2f", q }
               printf "\n" } }' <(printf '%s\n' "$1") <(printf '%s\n' "$2")
}

# The table of one Windows build's timings against the native ones.
timing_ratios() {  # bitness target native-timings windows-timings
  echo
  echo "$1 build under Wine against the native build (time ratio, target <= $2)"
  awk -v name="$1" '
       NR == FNR { if ($1 == "level") nl = $2; else if ($1 == "timing") n[$2 " " $3] = $4; next }
       $1 == "level" { printf "rows: native %s, %s %s\n", nl, name, $2;
                       printf "%-15s %-3s %9s %9s %7s\n", "job", "W", "native", name, "ratio"; next }
       $1 == "timing" { k = $2 " " $3; r = ($4 > 0) ? n[k] / $4 : 0;
                        printf "%-15s %-3s %9.0f %9.0f %6.2fx\n", $2, $3, n[k], $4, r }' \
    <(printf '%s\n' "$3") <(printf '%s\n' "$4")
}

