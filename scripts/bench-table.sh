#!/usr/bin/env bash
# Turns delta_bench CSV output (with repetitions) into a Markdown table of
# medians: fast, straightforward and running-sum rates in millions of samples
# per second, the fast decoder's input rate in MB/s, and the ratios; for the
# stream rows also the two-thread rate, its ratio to one thread, and its
# ratio to the machine's ceiling (two one-thread decodes at once).
set -euo pipefail
awk -F, '
  NR == 1 { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i }; next }
  {
    name = $1; gsub(/"/, "", name)
    if (name !~ /_median$/) next
    sub(/_median$/, "", name)
    n = split(name, part, "/")
    key = part[1] "/" part[2] "/" part[3]
    if (!(key in seen)) { seen[key] = 1; order[++rows] = key }
    rate[key "/" part[4]] = $col["samples/s"]
    if (part[4] == "fast") bytes[key] = $col["bytes/s"]
  }
  END {
    print "| width | series | calls | fast Msamples/s | fast MB/s | straightforward Msamples/s | running sum Msamples/s | fast / straightforward | fast / running sum | fast / fast long | 2 threads Msamples/s | 2 threads / 1 | 2 threads / ceiling |"
    print "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    for (r = 1; r <= rows; r++) {
      key = order[r]; split(key, part, "/")
      f = rate[key "/fast"]; s = rate[key "/straightforward"]; rs = rate[key "/running_sum"]; t2 = rate[key "/threads2"]; c2 = rate[key "/ceiling2"]
      lk = part[1] "/" part[2] "/long"; l = rate[lk "/fast"]
      printf "| %s | %s | %s | %.0f | %.0f | %.1f | %.0f | %.1f | %.2f | %s | %s | %s | %s |\n", substr(part[1], 2), part[2], part[3], \
        f / 1e6, bytes[key] / 1e6, s / 1e6, rs / 1e6, (s > 0 ? f / s : 0), (rs > 0 ? f / rs : 0), \
        (part[3] == "long" || l == 0 ? "" : sprintf("%.2f", f / l)), \
        (t2 > 0 ? sprintf("%.0f", t2 / 1e6) : ""), (t2 > 0 && f > 0 ? sprintf("%.2f", t2 / f) : ""), \
        (t2 > 0 && c2 > 0 ? sprintf("%.2f", t2 / c2) : "")
    }
  }' "$1"
