#!/usr/bin/env bash
# A whole bench of devices in one uplinda-cli process, against one qd5120-sim
# that plays them all on consecutive loopback addresses of the benchmark's
# own: each device gets a 393,216-byte firmware from 0x8000 and the
# configuration from 0x68000, both read back.
#   tools/bench/bench_many_devices.sh [BUILD_DIR]    (default: build)
#     COUNTS="1 10 50 200"  device counts, --parallel equal to the count
#     RUNS=1                runs of each count (median, min and max printed)
#     LATENCY=1             the simulated devices' reply latency in ms
#     SILENT=50             devices for the CPU measurement on silent devices
# Prints, in one run: the wall time of each count and its ratio to the wall
# time of one device, the peak resident memory of each (against 30 MiB +
# 1 MiB per device), the CPU time of the updater and of the simulator (the
# least of the runs: which of the two sets the pace), and the CPU of the
# updater per device while every device is silent.
# It needs uplinda-cli --devices and qd5120-sim --devices/--flash-dir/--faulty;
# it says so and ends (exit 0) where the programs lack them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-build}
counts=${COUNTS:-1 10 50 200}
runs=${RUNS:-1}
latency=${LATENCY:-1}
silent_count=${SILENT:-50}
dist=$(cd "$build/dist" && pwd)
for program in uplinda-cli qd5120-sim fenrik-cli; do
  [ -x "$dist/$program" ] || { echo "bench_many_devices: $dist/$program is missing" >&2; exit 1; }
done

missing=()
cli_help=$("$dist/uplinda-cli" --help 2>&1 || true)
sim_help=$("$dist/qd5120-sim" --help 2>&1 || true)
grep -q -- '--devices' <<< "$cli_help" || missing+=("uplinda-cli --devices")
grep -q -- '--parallel' <<< "$cli_help" || missing+=("uplinda-cli --parallel")
for option in --devices --flash-dir --faulty; do
  grep -q -- "$option" <<< "$sim_help" || missing+=("qd5120-sim $option")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench_many_devices: skipped: these programs lack ${missing[*]}"
  exit 0
fi

# The devices: 127.A.B.1 onwards, a block of 254 addresses where no socket
# holds the application or boot port on any of them.
block=$("$root/scripts/loopback-address" --block $$ 10000 2008) ||
  { echo "bench_many_devices: no free block of loopback addresses" >&2; exit 1; }
IFS=. read -r _ a b _ <<< "$block"
first=127.$a.$b.1
max_count=0
for n in $counts $silent_count; do [ "$n" -gt "$max_count" ] && max_count=$n; done
[ "$max_count" -le 254 ] || { echo "bench_many_devices: at most 254 devices" >&2; exit 1; }

# The updater's own local address, outside the devices' block, where it can
# be told one: another updater on this machine holding port 2007 does not
# stop it then.
local_options=()
if grep -q -- '--local-address' <<< "$cli_help"; then
  local_options=(--local-address "127.$a.$b.254")
fi

work=$(mktemp -d)
sim_pid=
cli_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=
}
cleanup() {
  [ -n "$cli_pid" ] && kill "$cli_pid" 2>/dev/null
  stop_sim
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/MASTER" "$work/PROJECTS/Bench/bin"
head -c 393216 /dev/urandom > "$work/MASTER/QF-5120.sim"
"$dist/fenrik-cli" build-image "$work/PROJECTS/Bench" > /dev/null
"$dist/fenrik-cli" write-job --address "$first" --config "$work/PROJECTS/Bench" --program-dir "$work" > /dev/null

# start_sim N [options]: N devices from $first; ready when the last one holds
# its boot port.
start_sim() {
  local n=$1
  shift
  rm -rf "$work/flash"
  mkdir -p "$work/flash"
  "$dist/qd5120-sim" --devices "$n" --address "$first" --flash-dir "$work/flash" --run-for 900 "$@" \
    > "$work/sim.log" 2>&1 &
  sim_pid=$!
  local last_hex
  last_hex=$(printf '%02X%02X%02X7F:07D8' "$n" "$b" "$a")
  for _ in $(seq 200); do
    awk -v want="$last_hex" 'NR > 1 && $2 == want { found = 1 } END { exit !found }' /proc/net/udp && return
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  tail -5 "$work/sim.log" >&2
  echo "bench_many_devices: qd5120-sim did not start $n devices from $first" >&2
  exit 1
}

stats() {
  sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%.2f (%.2f to %.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

echo "bench_many_devices: devices from $first, latency $latency ms, $runs run(s) of each count"
for n in $counts; do
  for _ in $(seq "$runs"); do
    start_sim "$n" --latency "$latency"
    set +e
    /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$dist/uplinda-cli" ${local_options[@]+"${local_options[@]}"} --devices "$first-$n" --parallel "$n" \
      "$work/Uplinda.xml" > "$work/run-$n.out" 2>&1
    code=$?
    set -e
    sim_cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$sim_pid/stat" 2>/dev/null || echo 0)
    stop_sim
    read -r wall rss user system < "$work/time.txt"
    echo "$wall" >> "$work/wall-$n"
    echo "$rss" >> "$work/rss-$n"
    awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f\n", u + s }' >> "$work/cpu-$n"
    echo "$sim_cpu" >> "$work/sim-cpu-$n"
    if [ "$code" -ne 0 ]; then
      echo "  $n devices: uplinda-cli ended with exit code $code (not every device OK); its last lines:"
      tail -5 "$work/run-$n.out" | sed 's/^/    /'
    fi
  done
done

one=$(sort -g "$work/wall-$(set -- $counts; echo "$1")" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo
printf '%-9s %-30s %-9s %-12s %-11s %-14s %s\n' devices "wall s, median (min to max)" "/ first" "memory MiB" "limit MiB" "uplinda CPU s" "simulator CPU s"
for n in $counts; do
  wall=$(stats "$work/wall-$n")
  median=${wall%% *}
  rss=$(sort -n "$work/rss-$n" | tail -1)
  printf '%-9s %-30s %-9s %-12s %-11s %-14s %s\n' "$n" "$wall" "$(awk -v a="$median" -v b="$one" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v r="$rss" 'BEGIN { printf "%.1f", r / 1024 }')" "$((30 + n))" \
    "$(sort -g "$work/cpu-$n" | sed -n 1p)" "$(sort -g "$work/sim-cpu-$n" | sed -n 1p)"
done

# CPU while every device is silent: the engines wait on their identification.
start_sim "$silent_count" --silent
"$dist/uplinda-cli" ${local_options[@]+"${local_options[@]}"} --devices "$first-$silent_count" --parallel "$silent_count" "$work/Uplinda.xml" \
  > "$work/silent.out" 2>&1 &
cli_pid=$!
ticks=$(getconf CLK_TCK)
cpu_of() { awk '{ print $14 + $15 }' "/proc/$cli_pid/stat" 2>/dev/null || echo ""; }
sleep 2
c0=$(cpu_of); t0=$(date +%s.%N)
sleep 10
c1=$(cpu_of); t1=$(date +%s.%N)
kill "$cli_pid" 2>/dev/null || true
wait "$cli_pid" 2>/dev/null || true
cli_pid=
stop_sim
if [ -n "$c0" ] && [ -n "$c1" ]; then
  awk -v a="$c0" -v b="$c1" -v hz="$ticks" -v s="$t0" -v e="$t1" -v n="$silent_count" 'BEGIN {
    share = 100 * (b - a) / hz / (e - s)
    printf "silent devices: %d waited on for %.1f s: %.3f%% of one core, %.4f%% per device\n", n, e - s, share, share / n }'
else
  echo "silent devices: uplinda-cli ended within 12 s, CPU not measured (see its output below)"
  tail -5 "$work/silent.out"
fi
