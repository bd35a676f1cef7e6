#!/usr/bin/env bash
# What an update over loopback UDP costs, and how much of it is the updater's
# own: against qd5120-sim, a 393,216-byte firmware (0x8000 to 0x68000) and the
# 2560-byte configuration, both read back and compared.
#   tools/bench/bench_update_run.sh [BUILD_DIR]     (default: build; RUNS=5, POLL_US=200)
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
# per block is the time from a reply received to the next request sent (its
# send call returned), and it is split into the updater's own time (reply
# received to the send call made) and the send call itself.
# The simulator polls for POLL_US microseconds after each request before it
# sleeps, as a device that never sleeps: on loopback the updater's send call
# itself delivers the request and, when the simulator sleeps, wakes it, which
# a real device on the wire never costs the sender. One traced run each
# round at latency 0, and one at 5 ms, against a simulator that sleeps at
# once (--poll-us 0) show what that wake-up costs.
# The bound at latency 0 is the replay client: the same requests, one
# outstanding, against the same polling simulator. The raw round trip is
# none (two processes that sleep on each datagram, where the simulator
# polls), so no figure at latency 0 is taken over it. At 1 and 5 ms the
# bound is round trips x (latency + raw round trip): there the latency
# sets the pace and the raw round trip only adds the system's own.
# Then: system calls per round trip (strace -c, where present), peak memory,
# and CPU while the updater waits on a silent device.
# Every datagram goes to a loopback address of the benchmark's own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-build}
runs=${RUNS:-5}
poll=${POLL_US:-200}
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
  "$dist/qd5120-sim" --address "$address" --flash "$work/flash.bin" --run-for 300 --poll-us "$poll" "$@" \
    > "$work/sim.log" 2>&1 &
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
# ms before the first block, last reply ms; the medians of the updater's own
# time and of the send call per block go to TRACE.own and TRACE.call.
span() {
  awk -v engine_file="$1.engine" -v own_file="$1.own_us" -v call_file="$1.call_us" '
    $2 != "ms" { next }
    $3 == "sent" {
      if (first == "" && $6 == 528) first = $1
      if (first != "") {
        trips++
        if (got != "") {
          total = ($1 - got) * 1000
          call = 0
          if (match($0, /\[send call [0-9.]+ us\]/)) call = substr($0, RSTART + 11, RLENGTH - 15) + 0
          print total > engine_file; print total - call > own_file; print call > call_file
        }
      }
      got = ""
    }
    $3 == "got" { if (first != "") { got = $1; last = $1 } }
    END { printf "%.3f %d %.3f %.3f\n", (last == "" ? 0 : last - first), trips, first, last }' "$1" > "$1.span"
  read -r s_transfer s_trips s_first s_last < "$1.span"
  median() { sort -g "$1" 2> /dev/null | awk '{ v[NR] = $1 } END { printf "%.1f", NR ? v[int((NR + 1) / 2)] : 0 }'; }
  s_engine=$(median "$1.engine")
  median "$1.own_us" > "$1.own"
  median "$1.call_us" > "$1.call"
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
  note own0_us "$(cat "$work/trace.txt.own")"; note call0_us "$(cat "$work/trace.txt.call")"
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
  note replay_own_us "$(cat "$work/replay.txt.own")"; note replay_call_us "$(cat "$work/replay.txt.call")"

  start_sim --latency 0 --poll-us 0
  run_uplinda --trace "$work/trace-sleeping.txt" > /dev/null
  stop_sim
  read -r _ _ e _ _ < <(span "$work/trace-sleeping.txt")
  note sleeping0_us "$e"; note sleeping0_own_us "$(cat "$work/trace-sleeping.txt.own")"
  note sleeping0_call_us "$(cat "$work/trace-sleeping.txt.call")"

  awk -v p="$plain" -v t="$transfer" -v r="$replay" -v dir="$work/figures" 'BEGIN {
    print p / r >> (dir "/plain_replay"); print t / r >> (dir "/traced_replay") }'

  for latency in 1 5; do
    start_sim --latency "$latency"
    run_uplinda --trace "$work/trace-$latency.txt" > /dev/null
    stop_sim
    read -r t n e _ _ < <(span "$work/trace-$latency.txt")
    note "lat${latency}_ms" "$t"; note "lat${latency}_engine_us" "$e"
    note "lat${latency}_own_us" "$(cat "$work/trace-$latency.txt.own")"
    note "lat${latency}_call_us" "$(cat "$work/trace-$latency.txt.call")"
    awk -v t="$t" -v n="$n" -v raw="$raw" -v l="$latency" 'BEGIN { print t / (n * (raw / 1000 + l)) }' >> "$work/figures/lat${latency}_ratio"
  done
  echo "  round $round: raw $raw us, traced $transfer ms, plain $plain ms, replay $replay ms"
done

# Once at 5 ms against a simulator that sleeps at once.
start_sim --latency 5 --poll-us 0
run_uplinda --trace "$work/trace-sleeping-5.txt" > /dev/null
stop_sim
read -r _ _ sleeping5 _ _ < <(span "$work/trace-sleeping-5.txt")

f=$work/figures
echo
echo "latency 0, $(sort -n "$f/trips" | sed -n 1p) round trips in the transfer; median (min to max) of $runs rounds;"
echo "the simulator polls $poll us after each request"
echo "  raw UDP round trip (two processes)      $(stats "$f/raw_us") us"
echo "  replay_trace transfer                   $(stats "$f/replay_ms") ms"
echo "  uplinda-cli transfer                    $(stats "$f/plain_ms") ms"
echo "  uplinda-cli --trace transfer            $(stats "$f/traced_ms") ms"
echo "  uplinda / replay (the bound)            $(stats "$f/plain_replay")"
echo "  uplinda --trace / replay (the bound)    $(stats "$f/traced_replay")"
echo "  engine, reply to next request sent      $(stats "$f/engine0_us") us (replay client: $(stats "$f/replay_engine_us") us)"
echo "    the updater's own time                $(stats "$f/own0_us") us (replay client: $(stats "$f/replay_own_us") us)"
echo "    the send call                         $(stats "$f/call0_us") us (replay client: $(stats "$f/replay_call_us") us)"
echo "  against a simulator that sleeps at once:"
echo "    engine, reply to next request sent    $(stats "$f/sleeping0_us") us"
echo "    the updater's own time                $(stats "$f/sleeping0_own_us") us"
echo "    the send call                         $(stats "$f/sleeping0_call_us") us"
for latency in 1 5; do
  echo "latency $latency ms (uplinda-cli --trace)"
  echo "  transfer                                $(stats "$f/lat${latency}_ms") ms"
  echo "  transfer / (round trips x (raw + $latency ms))  $(stats "$f/lat${latency}_ratio")"
  echo "  engine, reply to next request sent      $(stats "$f/lat${latency}_engine_us") us"
  echo "    the updater's own time                $(stats "$f/lat${latency}_own_us") us"
  echo "    the send call                         $(stats "$f/lat${latency}_call_us") us"
done
echo "  against a simulator that sleeps at once, one run: engine $sleeping5 us," \
  "own $(cat "$work/trace-sleeping-5.txt.own") us, send call $(cat "$work/trace-sleeping-5.txt.call") us"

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

# CPU while the engine waits on a device that never answers: the whole run
# (start-up included, in clock ticks) and the steady state from 2 s on (the
# nanoseconds on CPU of all its threads, from their schedstat).
start_sim --silent --poll-us 0
ticks=$(getconf CLK_TCK)
"$dist/uplinda-cli" ${local_options[@]+"${local_options[@]}"} "$work/Uplinda.xml" > /dev/null 2>&1 &
cli=$!
t0=$(date +%s.%N)
cpu=0
on_cpu() { cat /proc/"$cli"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
steady_from=
while kill -0 "$cli" 2>/dev/null; do
  if [ -r "/proc/$cli/stat" ]; then cpu=$(awk '{print $14 + $15}' "/proc/$cli/stat" 2>/dev/null || echo "$cpu"); fi
  now=$(date +%s.%N)
  if [ -z "$steady_from" ] && awk -v a="$t0" -v b="$now" 'BEGIN { exit !(b - a >= 2) }'; then
    steady_from=$now; steady_ns0=$(on_cpu)
  fi
  if [ -n "$steady_from" ]; then
    ns=$(on_cpu); [ "$ns" -gt 0 ] && { steady_ns1=$ns; steady_to=$now; }
  fi
  sleep 0.2
done
wait "$cli" 2>/dev/null || true
t1=$(date +%s.%N)
stop_sim
awk -v c="$cpu" -v hz="$ticks" -v a="$t0" -v b="$t1" \
  'BEGIN { printf "silent device: %.1f s waited, %.2f%% of one core in all\n", b - a, 100 * c / hz / (b - a) }'
if [ -n "${steady_to:-}" ]; then
  awk -v n0="$steady_ns0" -v n1="$steady_ns1" -v a="$steady_from" -v b="$steady_to" \
    'BEGIN { printf "  from 2 s on: %.1f us of CPU per second\n", (n1 - n0) / 1000 / (b - a) }'
fi
