#!/usr/bin/env bash
# End-to-end figures of an update over loopback UDP, against qd5120-sim with
# no added latency: a 458,752-byte firmware (0x8000 to 0x78000) and the
# 2560-byte configuration, both read back and compared.
#   bench_update_run.sh [BUILD_DIR]      (default: build)
# Prints the whole run's wall time, the transfer time (first block sent to
# last reply received), blocks per second, the request-to-reply round trip,
# the engine's own time per block (reply received to next request sent),
# uplinda-cli's peak resident memory, and its CPU use while it waits 10 s and
# more on a silent device.
set -euo pipefail
build=${1:-build}
dist=$(cd "$build/dist" && pwd)
work=$(mktemp -d)
sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/MASTER" "$work/PROJECTS/Bench/bin"
head -c 458752 /dev/urandom > "$work/MASTER/QF-5120.sim"
"$dist/fenrik-cli" build-image "$work/PROJECTS/Bench" > /dev/null
"$dist/fenrik-cli" write-job --address 127.0.0.2 --config "$work/PROJECTS/Bench" --program-dir "$work" > /dev/null

start_sim() {
  "$dist/qd5120-sim" --address 127.0.0.2 --latency 0 --run-for 120 "$@" > "$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do grep -q listening "$work/sim.log" && return; sleep 0.1; done
  echo "qd5120-sim did not start" >&2; exit 1
}

start_sim
/usr/bin/time -f "%e %M" -o "$work/time.txt" "$dist/uplinda-cli" --trace "$work/trace.txt" "$work/Uplinda.xml" > /dev/null
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=
read -r wall rss_kib < "$work/time.txt"

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%.1f", (NR ? v[int((NR + 1) / 2)] : 0) }'; }
awk -v dir="$work" '
  $3 == "sent" && $6 == 528 { if (first == "") first = $1; blocks++ }
  $3 == "sent" { if (got != "") print ($1 - got) * 1000 > (dir "/engine.txt"); got = ""; last_sent = $1 }
  $3 == "got"  { got = $1; last_got = $1; if (last_sent != "") print ($1 - last_sent) * 1000 > (dir "/rtt.txt") }
  END { printf "%s %s %d\n", first, last_got, blocks > (dir "/span.txt") }' "$work/trace.txt"
read -r first last_got blocks < "$work/span.txt"
awk -v wall="$wall" -v rss="$rss_kib" -v a="$first" -v b="$last_got" -v n="$blocks" \
    -v rtt="$(median "$work/rtt.txt")" -v eng="$(median "$work/engine.txt")" 'BEGIN {
  t = (b - a) / 1000
  printf "whole uplinda-cli run:                  %.2f s\n", wall
  printf "transfer, first block to last reply:    %.3f s\n", t
  printf "blocks written:                         %d (%.0f written blocks/s, read-back included in the time)\n", n, n / t
  printf "request to reply, median:               %s us\n", rtt
  printf "engine, reply to next request, median:  %s us\n", eng
  printf "peak resident memory:                   %.1f MiB\n", rss / 1024
}'

# CPU while the engine waits on a device that never answers.
start_sim --silent
ticks=$(getconf CLK_TCK)
"$dist/uplinda-cli" "$work/Uplinda.xml" > /dev/null 2>&1 &
cli=$!
t0=$(date +%s.%N)
while kill -0 "$cli" 2>/dev/null; do
  if [ -r "/proc/$cli/stat" ]; then cpu=$(awk '{print $14 + $15}' "/proc/$cli/stat" 2>/dev/null || echo "$cpu"); fi
  sleep 0.2
done
t1=$(date +%s.%N)
awk -v c="${cpu:-0}" -v hz="$ticks" -v a="$t0" -v b="$t1" \
  'BEGIN { printf "silent device: %.1f s waited, %.2f%% of one core\n", b - a, 100 * c / hz / (b - a) }'
