#!/usr/bin/env bash
# What an update over loopback UDP costs, and how much of it is the updater's
# own: against qd5120-sim, a 393,216-byte firmware (0x8000 to 0x68000) and the
# 2560-byte configuration, both read back and compared.
#   tools/bench/bench_update_run.sh [BUILD_DIR]     (default: build; RUNS=5)
#
# In one run of the benchmark, RUNS times each (median, min and max printed):
#   raw      udp_round_trip: the round trip of two plain processes, 528-byte
#            request and 4-byte reply, one outstanding
#   traced   uplinda-cli --trace, latency 0
#   plain    uplinda-cli without --trace, latency 0
#   replay   replay_trace: the traced run's requests replayed by a plain
#            blocking client, one outstanding, against a fresh simulator
#   1 ms, 5 ms   uplinda-cli --trace against qd5120-sim --latency 1 and 5
# The transfer is the time from the first block request (528 bytes) to the
# last reply, taken from the trace. Without --trace there is no trace: its
# transfer is its whole run (uplinda-cli's own "in N ms") less what the
# traced run of the same round spent before the first block and after the
# last reply (identification, erase wait, start and end). The engine's time
# per block is the time from a reply received to the next request sent.
# Then: system calls per round trip (strace -c, where present), peak memory,
# and CPU while the updater waits on a silent device.
# Every datagram goes to a loopback address of the benchmark's own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-build}
runs=${RUNS:-5}
dist=$(cd "$build/dist" && pwd)
bench=$(cd "$build/bench" && pwd)
for program in "$dist/uplinda-cli" "$dist/qd5120-sim" "$dist/fenrik-cli" "$bench/udp_round_trip" "$bench/replay_trace"; do
  [ -x "$program" ] || { echo "bench_update_run: $program is missing (build with QL_BUILD_BENCH=ON)" >&2; exit 1; }
done
address=$("$root/scripts/loopback-address" $$)
# An updater that can be told its local address gets one of its own too, so
# that another updater on this machine holding port 2007 does not stop it.
local_options=()
if "$dist/uplinda-cli" --help 2>&1 | grep -q -- '--local-address'; then
  local_address=$("$root/scripts/loopback-address" $(( $$ + 1 )) 2007)
  [ "$local_address" != "$address" ] || local_address=$("$root/scripts/loopback-address" $(( $$ + 2 )) 2007)
  local_options=(--local-address "$local_address")
fi
work=$(mktemp -d)
sim_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=
}
cleanup() { stop_sim; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/MASTER" "$work/PROJECTS/Bench/bin" "$work/figures"
head -c 393216 /dev/urandom > "$work/MASTER/QF-5120.sim"
"$dist/fenrik-cli" build-image "$work/PROJECTS/Bench" > /dev/null
"$dist/fenrik-cli" write-job --address "$address" --config "$work/PROJECTS/Bench" --program-dir "$work" > /dev/null

# A fresh simulated device each time, with an empty flash.
start_sim() {
  rm -f "$work/flash.bin"
  "$dist/qd5120-sim" --address "$address" --flash "$work/flash.bin" --run-for 300 "$@" > "$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q "listening on $address:2008" "$work/sim.log" && return
    sleep 0.05
  done
  cat "$work/sim.log" >&2
  echo "bench_update_run: qd5120-sim did not start on $address" >&2
  exit 1
}

# uplinda-cli [options]: runs the job, prints its own whole-run time in ms.
run_uplinda() {
  if ! "$dist/uplinda-cli" ${local_options[@]+"${local_options[@]}"} "$@" "$work/Uplinda.xml" > "$work/uplinda.out" 2>&1; then
    tail -5 "$work/uplinda.out" >&2
    echo "bench_update_run: uplinda-cli failed" >&2
    exit 1
  fi
  sed -n 's/.*ended without error in \([0-9]*\) ms.*/\1/p' "$work/uplinda.out"
}

# span TRACE: transfer ms, round trips in it, median engine us per block,
# ms before the first block, last reply ms.
span() {
  awk -v engine_file="$1.engine" '
    $2 != "ms" { next }
    $3 == "sent" {
      if (first == "" && $6 == 528) first = $1
      if (first != "") { trips++; if (got != "") print ($1 - got) * 1000 > engine_file }
      got = ""
    }
    $3 == "got" { if (first != "") { got = $1; last = $1 } }
    END { printf "%.3f %d %.3f %.3f\n", (last == "" ? 0 : last - first), trips, first, last }' "$1" > "$1.span"
  read -r s_transfer s_trips s_first s_last < "$1.span"
  s_engine=$(sort -g "$1.engine" 2> /dev/null | awk '{ v[NR] = $1 } END { printf "%.1f", NR ? v[int((NR + 1) / 2)] : 0 }')
  echo "$s_transfer $s_trips $s_engine $s_first $s_last"
}

# stats FILE: "median (min to max)" of the numbers in FILE.
stats() {
  sort -g "$1" | awk '{ v[NR] = $1 } END { if (!NR) { print "n/a"; exit } printf "%.3f (%.3f to %.3f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
note() { echo "$2" >> "$work/figures/$1"; }

echo "bench_update_run: $runs rounds against qd5120-sim on $address"
for round in $(seq "$runs"); do
  raw=$("$bench/udp_round_trip" "$address" 3600 | awk '{ print $5 }')
  note raw_us "$raw"

  start_sim --latency 0
  traced_whole=$(run_uplinda --trace "$work/trace.txt")
  stop_sim
  read -r transfer trips engine _ _ < <(span "$work/trace.txt")
  note traced_ms "$transfer"; note trips "$trips"; note engine0_us "$engine"
  overhead=$(awk -v w="$traced_whole" -v t="$transfer" 'BEGIN { print w - t }')

  start_sim --latency 0
  plain_whole=$(run_uplinda)
  stop_sim
  plain=$(awk -v w="$plain_whole" -v o="$overhead" 'BEGIN { printf "%.3f", w - o }')
  note plain_ms "$plain"

  start_sim --latency 0
  "$bench/replay_trace" "$work/trace.txt" "$work/replay.txt" --address "$address" > /dev/null
  stop_sim
  read -r replay replay_trips replay_engine _ _ < <(span "$work/replay.txt")
  note replay_ms "$replay"; note replay_engine_us "$replay_engine"

  awk -v p="$plain" -v t="$transfer" -v r="$replay" -v n="$trips" -v raw="$raw" -v dir="$work/figures" 'BEGIN {
    print p / r >> (dir "/plain_replay"); print t / r >> (dir "/traced_replay")
    print p / (n * raw / 1000) >> (dir "/plain_raw"); print t / (n * raw / 1000) >> (dir "/traced_raw")
    print r / (n * raw / 1000) >> (dir "/replay_raw") }'

  for latency in 1 5; do
    start_sim --latency "$latency"
    run_uplinda --trace "$work/trace-$latency.txt" > /dev/null
    stop_sim
    read -r t n e _ _ < <(span "$work/trace-$latency.txt")
    note "lat${latency}_ms" "$t"; note "lat${latency}_engine_us" "$e"
    awk -v t="$t" -v n="$n" -v raw="$raw" -v l="$latency" 'BEGIN { print t / (n * (raw / 1000 + l)) }' >> "$work/figures/lat${latency}_ratio"
  done
  echo "  round $round: raw $raw us, traced $transfer ms, plain $plain ms, replay $replay ms"
done

f=$work/figures
echo
echo "latency 0, $(sort -n "$f/trips" | sed -n 1p) round trips in the transfer; median (min to max) of $runs rounds"
echo "  raw UDP round trip (two processes)      $(stats "$f/raw_us") us"
echo "  replay_trace transfer                   $(stats "$f/replay_ms") ms"
echo "  uplinda-cli transfer                    $(stats "$f/plain_ms") ms"
echo "  uplinda-cli --trace transfer            $(stats "$f/traced_ms") ms"
echo "  uplinda / replay                        $(stats "$f/plain_replay")"
echo "  uplinda --trace / replay                $(stats "$f/traced_replay")"
echo "  uplinda / (round trips x raw)           $(stats "$f/plain_raw")"
echo "  uplinda --trace / (round trips x raw)   $(stats "$f/traced_raw")"
echo "  replay / (round trips x raw)            $(stats "$f/replay_raw")"
echo "  engine, reply to next request           $(stats "$f/engine0_us") us (replay client: $(stats "$f/replay_engine_us") us)"
for latency in 1 5; do
  echo "latency $latency ms (uplinda-cli --trace)"
  echo "  transfer                                $(stats "$f/lat${latency}_ms") ms"
  echo "  transfer / (round trips x (raw + $latency ms))  $(stats "$f/lat${latency}_ratio")"
  echo "  engine, reply to next request           $(stats "$f/lat${latency}_engine_us") us"
done

echo
if command -v strace > /dev/null; then
  # System calls of the whole process (all threads), per round trip of the
  # transfer; the run before and after the transfer counts in too.
  trips=$(sort -n "$f/trips" | sed -n 1p)
  calls() { awk '$NF == "total" { print $4 }' "$1"; }
  start_sim --latency 0
  strace -f -c -o "$work/strace-plain.txt" "$dist/uplinda-cli" ${local_options[@]+"${local_options[@]}"} "$work/Uplinda.xml" > /dev/null 2>&1 || true
  stop_sim
  start_sim --latency 0
  strace -f -c -o "$work/strace-trace.txt" "$dist/uplinda-cli" ${local_options[@]+"${local_options[@]}"} --trace "$work/trace-s.txt" "$work/Uplinda.xml" > /dev/null 2>&1 || true
  stop_sim
  start_sim --latency 0
  strace -f -c -o "$work/strace-replay.txt" "$bench/replay_trace" "$work/trace.txt" "$work/replay.txt" --address "$address" > /dev/null 2>&1 || true
  stop_sim
  awk -v a="$(calls "$work/strace-plain.txt")" -v b="$(calls "$work/strace-trace.txt")" \
      -v c="$(calls "$work/strace-replay.txt")" -v n="$trips" 'BEGIN {
    printf "system calls per round trip (strace -f -c, %d round trips):\n", n
    printf "  uplinda-cli %.1f, uplinda-cli --trace %.1f, replay_trace %.1f\n", a / n, b / n, c / n }'
  echo "  uplinda-cli's most frequent calls:"
  awk '$NF != "total" && $4 ~ /^[0-9]+$/ { print "    " $NF, $4 }' "$work/strace-plain.txt" | sort -k2 -rn | head -6
else
  echo "system calls per round trip: strace is not installed, not measured"
fi
command -v perf > /dev/null || echo "(perf is not installed)"

# Peak memory of a plain run.
start_sim --latency 0
/usr/bin/time -f "%M" -o "$work/rss.txt" "$dist/uplinda-cli" ${local_options[@]+"${local_options[@]}"} "$work/Uplinda.xml" > /dev/null 2>&1 || true
stop_sim
awk '{ printf "peak resident memory of uplinda-cli: %.1f MiB\n", $1 / 1024 }' "$work/rss.txt"

# CPU while the engine waits on a device that never answers.
start_sim --silent
ticks=$(getconf CLK_TCK)
"$dist/uplinda-cli" ${local_options[@]+"${local_options[@]}"} "$work/Uplinda.xml" > /dev/null 2>&1 &
cli=$!
t0=$(date +%s.%N)
cpu=0
while kill -0 "$cli" 2>/dev/null; do
  if [ -r "/proc/$cli/stat" ]; then cpu=$(awk '{print $14 + $15}' "/proc/$cli/stat" 2>/dev/null || echo "$cpu"); fi
  sleep 0.2
done
wait "$cli" 2>/dev/null || true
t1=$(date +%s.%N)
stop_sim
awk -v c="$cpu" -v hz="$ticks" -v a="$t0" -v b="$t1" \
  'BEGIN { printf "silent device: %.1f s waited, %.2f%% of one core\n", b - a, 100 * c / hz / (b - a) }'
