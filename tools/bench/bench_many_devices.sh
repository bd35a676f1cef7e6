#!/usr/bin/env bash
# A whole bench of devices in one uplinda-cli process, against qd5120-sim
# processes that play them on consecutive loopback addresses (one process
# plays 50 devices or more: a single one for all would set the pace of a
# large bench itself, not the updater): each device gets a
# 393,216-byte firmware from 0x8000 and the configuration from 0x68000
# (--same-configuration), both read back.
#   tools/bench/bench_many_devices.sh [BUILD_DIR]    (default: build)
#     COUNTS="1 50 200 1000"  device counts at LATENCY, --parallel equal to the count
#     FAST_COUNTS="1 200"     device counts at latency 0
#     RUNS=3                  runs of each count (median, min and max printed)
#     LATENCY=1               the simulated devices' reply latency in ms
#     SILENT=1000             devices for the CPU measurement on silent devices
#                             (0: none)
#     SIMS=8                  simulator processes at most: one for every 50
#                             devices, each playing its share of them
#     POLL_US=0               the simulators' --poll-us in the timed runs
#     MODELS="loopback wire"  how the datagrams travel (below), each model
#                             with tables of its own; "rps" is a third
#
# On loopback a send call carries its datagram through the receiver's
# whole receive path (the network's receive softirq) and wakes the
# receiver, all on the sender's core and charged to the sender: the
# updater's CPU holds the simulated devices' receive work, which on a
# network runs in the devices, and lacks that of the replies, which the
# simulators' sends do for it. The models:
#   loopback  the run as it is; its figure is the updater's CPU as the
#             system charges it.
#   wire      two machines of the cores: the updater on the first half, the
#             simulators on the others. Besides the CPU as charged, the
#             updater's CPU with the wire modelled: the receive softirq
#             time of the updater's cores (the devices' receive work, in
#             its sends) taken off, that of the simulators' cores (the
#             replies' receive work, in their sends) put on, as a network
#             card would charge them. The softirq times are the system's
#             tick samples (/proc/stat) of those cores.
#   rps       the halves of "wire", with receive packet steering (lo's
#             rps_cpus in the bench's own namespace) taking every receive
#             path to the simulators' cores; each datagram then costs an
#             interrupt between cores, which on a virtual machine costs
#             more than the receive path itself.
# "wire" and "rps" need taskset and 4 cores, "rps" the bench's own network
# and mount namespaces (a sysfs of its own, to write rps_cpus).
#
# It runs in a private network namespace of its own where it may (root and
# unshare -n): nothing else on this machine then sends on its loopback, and
# no other program holds a port there. Elsewhere it takes a block of 254
# free loopback addresses and at most 254 devices.
#
# Figures, each of a count the median (min to max) of its runs:
#   wall        the run's whole time, as /usr/bin/time sees it
#   / one       the wall time over that of one device at the same latency
#   / bound     the wall time over the bound: what no count of devices can
#               be faster than, each device talking to its own simulated
#               device with one request outstanding. The bound is a traced
#               run of one device at latency 0 (its round trips and its own
#               waits: start, erase, the quiet wait before Run Application,
#               end) plus its round trips x the latency. The raw round trip
#               of udp_round_trip (two plain processes) is printed beside it,
#               for the machine's state; the bound does not use it.
#   CPU/trip    the updater's CPU time (user and system, all its threads) over
#               the round trips of the run (devices x one device's round trips)
#   wire        in the model "wire" (below), the updater's CPU with the wire
#               modelled, over the same round trips
#   simulators' the same of the simulator processes together, to tell when
#               they set the pace
#   memory      the peak resident memory, against 30 MiB + 30 KiB per device
# and the CPU of the updater while every device is silent, per device.
# It needs uplinda-cli --devices and qd5120-sim --devices/--flash-dir; it
# says so and ends (exit 0) where the programs lack them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-build}

if [ -z "${QL_BENCH_NAMESPACE:-}" ] && [ "$(id -u)" = 0 ] && command -v unshare > /dev/null &&
  unshare -n true 2> /dev/null; then
  # A mount namespace of its own too where it may: there it mounts a sysfs
  # of its network namespace, to steer its loopback.
  unshare -n -m true 2> /dev/null && QL_BENCH_NAMESPACE=1 exec unshare -n -m "$0" "$@"
  QL_BENCH_NAMESPACE=1 exec unshare -n "$0" "$@"
fi
private=no
rps=
if [ -n "${QL_BENCH_NAMESPACE:-}" ]; then
  ip link set lo up
  private=yes
  if [ "$(readlink /proc/self/ns/mnt)" != "$(readlink /proc/1/ns/mnt 2> /dev/null)" ] &&
    mount -t sysfs sysfs /sys 2> /dev/null && [ -w /sys/class/net/lo/queues/rx-0/rps_cpus ]; then
    rps=/sys/class/net/lo/queues/rx-0/rps_cpus
  fi
fi
# The cores FROM to TO as rps_cpus writes them: hexadecimal words of 32
# cores, the highest first, separated by commas.
mask_of() {
  local from=$1 to=$2 words=() i c word
  for (( i = 0; i <= to; i += 32 )); do
    word=0
    for (( c = i; c < i + 32 && c <= to; c++ )); do
      [ "$c" -ge "$from" ] && word=$(( word | (1 << (c - i)) ))
    done
    words=("$(printf '%08x' "$word")" ${words[@]+"${words[@]}"})
  done
  local IFS=,
  echo "${words[*]}"
}
# The wire model's two machines: the updater's PC on the first half of the
# cores, the devices (the simulators, and the loopback's receive path) on
# the others.
cores=$(nproc)
pc_last=$(( (cores + 1) / 2 - 1 ))
pc_cores=0-$pc_last
device_cores=$(( pc_last + 1 ))-$(( cores - 1 ))
cli_prefix=()
sim_prefix=()
# set_model MODEL: how the next runs' datagrams travel.
set_model() {
  cli_prefix=()
  sim_prefix=()
  [ -z "$rps" ] || echo 0 > "$rps"
  [ "$1" != loopback ] || return 0
  cli_prefix=(taskset -c "$pc_cores")
  sim_prefix=(taskset -c "$device_cores")
  [ "$1" != rps ] || mask_of $(( pc_last + 1 )) $(( cores - 1 )) > "$rps"
}
model_text() {
  case $1 in
    wire) echo "wire: the updater on cores $pc_cores, the simulators on cores $device_cores; the updater's CPU as charged,"
      echo "  and with the wire modelled: the receive softirq time of its cores off, that of the simulators' cores on" ;;
    rps) echo "rps: the updater on cores $pc_cores, the simulators on cores $device_cores, every receive path steered to"
      echo "  the simulators' cores (rps_cpus $(mask_of $(( pc_last + 1 )) $(( cores - 1 )))); the replies' receive path is charged to them" ;;
    *) echo "loopback: each send runs the receiver's receive path and its wake-up on the sender's core, charged to the sender" ;;
  esac
}
# softirq_ticks FROM TO: the receive softirq ticks so far of the cores FROM to TO.
softirq_ticks() {
  awk -v from="$1" -v to="$2" '$1 ~ /^cpu[0-9]+$/ { c = substr($1, 4) + 0; if (c >= from && c <= to) s += $8 }
    END { print s + 0 }' /proc/stat
}

counts=${COUNTS:-1 50 200 1000}
fast_counts=${FAST_COUNTS:-1 200}
runs=${RUNS:-3}
latency=${LATENCY:-1}
silent_count=${SILENT:-1000}
most_sims=${SIMS:-8}
poll_options=()
[ "${POLL_US:-0}" = 0 ] || poll_options=(--poll-us "$POLL_US")
models=
for model in ${MODELS:-loopback wire}; do
  case $model in
    loopback) ;;
    wire | rps)
      if [ "$cores" -lt 4 ] || ! command -v taskset > /dev/null; then
        echo "bench_many_devices: model $model skipped: it needs taskset and 4 cores"
        continue
      fi
      if [ "$model" = rps ] && [ -z "$rps" ]; then
        echo "bench_many_devices: model rps skipped: no namespace of its own to steer the loopback in"
        continue
      fi ;;
    *) echo "bench_many_devices: no model $model (loopback, wire, rps)" >&2; exit 1 ;;
  esac
  models="$models $model"
done
dist=$(cd "$build/dist" && pwd)
bench=$(cd "$build/bench" 2> /dev/null && pwd || true)
for program in uplinda-cli qd5120-sim fenrik-cli; do
  [ -x "$dist/$program" ] || { echo "bench_many_devices: $dist/$program is missing" >&2; exit 1; }
done

missing=()
cli_help=$("$dist/uplinda-cli" --help 2>&1 || true)
sim_help=$("$dist/qd5120-sim" --help 2>&1 || true)
grep -q -- '--devices' <<< "$cli_help" || missing+=("uplinda-cli --devices")
grep -q -- '--parallel' <<< "$cli_help" || missing+=("uplinda-cli --parallel")
for option in --devices --flash-dir; do
  grep -q -- "$option" <<< "$sim_help" || missing+=("qd5120-sim $option")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench_many_devices: skipped: these programs lack ${missing[*]}"
  exit 0
fi

max_count=0
for n in $counts $fast_counts $silent_count; do [ "$n" -gt "$max_count" ] && max_count=$n; done

# The devices: consecutive addresses from $first; the updater's own local
# address lies outside them.
if [ "$private" = yes ]; then
  first=127.1.0.1
  local_address=127.0.0.254
  [ "$max_count" -le 1024 ] || { echo "bench_many_devices: at most 1024 devices" >&2; exit 1; }
else
  # A block of 254 addresses where no socket holds the application or boot
  # port on any of them.
  block=$("$root/scripts/loopback-address" --block $$ 10000 2008) ||
    { echo "bench_many_devices: no free block of loopback addresses" >&2; exit 1; }
  IFS=. read -r _ a b _ <<< "$block"
  first=127.$a.$b.1
  local_address=127.$a.$b.254
  [ "$max_count" -le 253 ] || { echo "bench_many_devices: at most 253 devices outside a network namespace of its own" >&2; exit 1; }
fi
IFS=. read -r f1 f2 f3 f4 <<< "$first"
first_number=$(( (f1 << 24) | (f2 << 16) | (f3 << 8) | f4 ))
dotted() { echo "$(( $1 >> 24 & 255 )).$(( $1 >> 16 & 255 )).$(( $1 >> 8 & 255 )).$(( $1 & 255 ))"; }
# /proc/net/udp's form of address:port, the address in the machine's byte order.
udp_hex() { printf '%02X%02X%02X%02X:%04X' $(( $1 & 255 )) $(( $1 >> 8 & 255 )) $(( $1 >> 16 & 255 )) $(( $1 >> 24 & 255 )) "$2"; }

local_options=()
grep -q -- '--local-address' <<< "$cli_help" && local_options=(--local-address "$local_address")

# In memory where there is a tmpfs: the simulators save their flash files
# every 250 ms, and a disk's page cache would charge them for it.
work=$( { [ -d /dev/shm ] && [ -w /dev/shm ] && mktemp -d -p /dev/shm; } || mktemp -d)
sim_pids=()
cli_pid=
# The simulators' CPU (user and system, in clock ticks) is added to sim_ticks
# as they are stopped.
sim_ticks=0
stop_sim() {
  local pid
  for pid in ${sim_pids[@]+"${sim_pids[@]}"}; do
    sim_ticks=$(( sim_ticks + $(awk '{ sub(/.*\) /, ""); print $12 + $13 }' /proc/"$pid"/stat 2> /dev/null || echo 0) ))
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  sim_pids=()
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
# The device list of each count, one address a line.
for n in $counts $fast_counts $silent_count; do
  [ "$n" -gt 0 ] || continue
  [ -f "$work/devices-$n" ] && continue
  for i in $(seq 0 $(( n - 1 ))); do dotted $(( first_number + i )); done > "$work/devices-$n"
done
configuration_options=()
grep -q -- '--same-configuration' <<< "$cli_help" && configuration_options=(--same-configuration)

# start_sim N [options]: N devices from $first, shared by up to $most_sims
# simulators; ready when the last device of each holds its boot port.
start_sim() {
  local n=$1
  shift
  rm -rf "$work/flash"
  mkdir -p "$work/flash"
  local sims=$(( (n + 49) / 50 ))
  [ "$sims" -le "$most_sims" ] || sims=$most_sims
  local share=$(( (n + sims - 1) / sims ))
  local from=0 count s
  for s in $(seq "$sims"); do
    count=$share
    [ $(( from + count )) -le "$n" ] || count=$(( n - from ))
    [ "$count" -gt 0 ] || break
    ${sim_prefix[@]+"${sim_prefix[@]}"} "$dist/qd5120-sim" --devices "$count" --address "$(dotted $(( first_number + from )))" --flash-dir "$work/flash" \
      --run-for 900 "$@" > "$work/sim-$s.log" 2>&1 &
    sim_pids+=($!)
    from=$(( from + count ))
  done
  local last_hex
  from=0
  for s in $(seq "${#sim_pids[@]}"); do
    count=$share
    [ $(( from + count )) -le "$n" ] || count=$(( n - from ))
    from=$(( from + count ))
    last_hex=$(udp_hex $(( first_number + from - 1 )) 2008)
    for _ in $(seq 400); do
      awk -v want="$last_hex" 'NR > 1 && $2 == want { found = 1 } END { exit !found }' /proc/net/udp && continue 2
      sleep 0.05
    done
    tail -5 "$work/sim-$s.log" >&2
    echo "bench_many_devices: qd5120-sim did not start devices up to $(dotted $(( first_number + from - 1 )))" >&2
    exit 1
  done
}

# run_count N LATENCY MODEL: RUNS runs of N devices; figures into $work/MODEL-L-N.*
run_count() {
  local n=$1 lat=$2 model=$3 code
  for _ in $(seq "$runs"); do
    start_sim "$n" --latency "$lat" ${poll_options[@]+"${poll_options[@]}"}
    sim_ticks=0
    pc_softirq=$(softirq_ticks 0 "$pc_last")
    device_softirq=$(softirq_ticks $(( pc_last + 1 )) $(( cores - 1 )))
    set +e
    /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" ${cli_prefix[@]+"${cli_prefix[@]}"} "$dist/uplinda-cli" ${local_options[@]+"${local_options[@]}"} \
      ${configuration_options[@]+"${configuration_options[@]}"} --devices "$work/devices-$n" --parallel "$n" \
      "$work/Uplinda.xml" > "$work/run.out" 2>&1
    code=$?
    set -e
    pc_softirq=$(( $(softirq_ticks 0 "$pc_last") - pc_softirq ))
    device_softirq=$(( $(softirq_ticks $(( pc_last + 1 )) $(( cores - 1 ))) - device_softirq ))
    stop_sim
    awk -v t="$sim_ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f\n", t / hz }' >> "$work/$model-$lat-$n.sim"
    read -r wall rss user system < "$work/time.txt"
    echo "$wall" >> "$work/$model-$lat-$n.wall"
    echo "$rss" >> "$work/$model-$lat-$n.rss"
    awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f\n", u + s }' >> "$work/$model-$lat-$n.cpu"
    awk -v u="$user" -v s="$system" -v hz="$(getconf CLK_TCK)" -v pc="$pc_softirq" -v dev="$device_softirq" \
      'BEGIN { printf "%.3f\n", u + s - pc / hz + dev / hz }' >> "$work/$model-$lat-$n.wire"
    if [ "$code" -ne 0 ]; then
      echo "  $n devices, latency $lat ms, $model: uplinda-cli ended with exit code $code (not every device OK); its last lines:"
      tail -5 "$work/run.out" | sed 's/^/    /'
    fi
  done
}

# stats FILE [SCALE]: "median (min to max)" of the numbers in FILE, each over SCALE.
stats() {
  sort -g "$1" | awk -v s="${2:-1}" '{ v[NR] = $1 / s } END { printf "%.2f (%.2f to %.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One device's round trips: the requests of a traced run.
start_sim 1 --latency 0
"$dist/uplinda-cli" ${local_options[@]+"${local_options[@]}"} --trace "$work/trace.txt" "$work/Uplinda.xml" > "$work/traced.out" 2>&1 ||
  { echo "bench_many_devices: a traced run of one device failed" >&2; exit 1; }
stop_sim
trips=$(awk '$2 == "ms" && $3 == "sent" { n++ } END { print n + 0 }' "$work/trace.txt")
traced_ms=$(sed -n 's/.*ended without error in \([0-9]*\) ms.*/\1/p' "$work/traced.out" | tail -1)
raw_us=0
raw_cpu_us=0
if [ -n "$bench" ] && [ -x "$bench/udp_round_trip" ]; then
  read -r raw_us raw_cpu_us < <("$bench/udp_round_trip" "$(dotted $(( first_number + max_count + 1 )))" 3600 |
    awk '{ print $5, $NF }')
fi
one_s=$(awk -v w="${traced_ms:-0}" 'BEGIN { printf "%.3f", w / 1000 }')

echo "bench_many_devices: devices from $first, private network namespace: $private; $runs run(s) of each count"
echo "one device: $trips round trips, $one_s s at latency 0 (traced); raw round trip $raw_us us"
echo "(a plain process that sends one request and sleeps until its reply: $raw_cpu_us us of its CPU per round trip); $(nproc) cores;"
echo "at most $most_sims simulator processes, one for every 50 devices${poll_options[*]+, polling: ${poll_options[*]}}"
for model in $models; do
set_model "$model"
echo
echo "model $(model_text "$model")"
for lat in "$latency" 0; do
  list=$counts
  [ "$lat" = "$latency" ] || list=$fast_counts
  [ "$lat" = 0 ] && [ "$latency" = 0 ] && continue
  for n in $list; do run_count "$n" "$lat" "$model"; done
  one_n=$(set -- $list; echo "$1")
  one=$(median "$work/$model-$lat-$one_n.wall")
  bound=$(awk -v t="$trips" -v l="$lat" -v w="$one_s" 'BEGIN { printf "%.3f", w + t * l / 1000 }')
  echo
  echo "$model, latency $lat ms; the bound: $one_s s + $trips round trips x $lat ms = $bound s"
  wired=
  [ "$model" = wire ] && wired="CPU us, wire modelled"
  printf '%-8s %-24s %-24s %-24s %-24s %-24s %-26s %-12s %s\n' devices "wall s" "/ one device" "/ bound" \
    "CPU us per round trip" "$wired" "simulators' us" "memory MiB" "limit MiB"
  for n in $list; do
    per_trip=$(awk -v n="$n" -v t="$trips" 'BEGIN { print n * t / 1e6 }')
    wired=
    [ "$model" = wire ] && wired=$(stats "$work/$model-$lat-$n.wire" "$per_trip")
    printf '%-8s %-24s %-24s %-24s %-24s %-24s %-26s %-12s %s\n' "$n" "$(stats "$work/$model-$lat-$n.wall")" \
      "$(stats "$work/$model-$lat-$n.wall" "$one")" \
      "$(awk -v b="$bound" 'BEGIN { exit !(b > 0) }' && stats "$work/$model-$lat-$n.wall" "$bound" || echo n/a)" \
      "$(stats "$work/$model-$lat-$n.cpu" "$per_trip")" "$wired" "$(stats "$work/$model-$lat-$n.sim" "$per_trip")" \
      "$(awk -v r="$(sort -n "$work/$model-$lat-$n.rss" | tail -1)" 'BEGIN { printf "%.1f", r / 1024 }')" \
      "$(awk -v n="$n" 'BEGIN { printf "%.1f", 30 + n * 30 / 1024 }')"
  done
done
done
set_model loopback

[ "$silent_count" -gt 0 ] || exit 0
# CPU while every device is silent: the engines wait on their identification.
start_sim "$silent_count" --silent
"$dist/uplinda-cli" ${local_options[@]+"${local_options[@]}"} ${configuration_options[@]+"${configuration_options[@]}"} \
  --devices "$work/devices-$silent_count" --parallel "$silent_count" "$work/Uplinda.xml" > "$work/silent.out" 2>&1 &
cli_pid=$!
on_cpu() { cat /proc/"$cli_pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
sleep 3
c0=$(on_cpu); t0=$(date +%s.%N)
sleep 10
c1=$(on_cpu); t1=$(date +%s.%N)
alive=yes
kill -0 "$cli_pid" 2>/dev/null || alive=no
kill "$cli_pid" 2>/dev/null || true
wait "$cli_pid" 2>/dev/null || true
cli_pid=
stop_sim
echo
if [ "$alive" = yes ] && [ "$c1" -gt 0 ]; then
  awk -v a="$c0" -v b="$c1" -v s="$t0" -v e="$t1" -v n="$silent_count" 'BEGIN {
    share = 100 * (b - a) / 1e9 / (e - s)
    printf "silent devices: %d waited on for %.1f s: %.3f%% of one core, %.5f%% per device (limit 0.01%%)\n", n, e - s, share, share / n }'
else
  echo "silent devices: uplinda-cli ended within 13 s, CPU not measured (see its output below)"
  tail -5 "$work/silent.out"
fi
