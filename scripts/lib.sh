# Helpers of the scripts, sourced by them: ". scripts/lib.sh" (bash).

ql_say() { printf '== %s\n' "$*"; }

# ql_install_missing PACKAGE...: installs with apt-get those of the Debian
# packages that are not installed yet; a prepared machine pays nothing.
ql_install_missing() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The simulated device of a script: ql_start_sim LOG PROGRAM ARGS... starts
# it in the background, its output in LOG; ql_wait_for_sim LOG ADDRESS:PORT
# waits (up to 10 s) until it listens there, or shows LOG and fails;
# ql_stop_sim ends it (it writes its flash file as it stops).
ql_sim_pid=
ql_start_sim() {
  local log=$1
  shift
  "$@" < /dev/null > "$log" 2>&1 &
  ql_sim_pid=$!
}
ql_wait_for_sim() {
  local log=$1 where=$2 _
  for _ in $(seq 100); do
    grep -q "listening on $where" "$log" 2>/dev/null && return 0
    kill -0 "$ql_sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "listening on $where" "$log" 2>/dev/null && return 0
  echo "the simulated device does not listen on $where:" >&2
  cat "$log" >&2
  return 1
}
ql_stop_sim() {
  if [ -n "$ql_sim_pid" ] && kill -0 "$ql_sim_pid" 2>/dev/null; then
    kill "$ql_sim_pid" 2>/dev/null || true
    wait "$ql_sim_pid" 2>/dev/null || true
  fi
  ql_sim_pid=
}

# Where Fenrik's jobs write on a QD-5120, as the programs know it:
# ql_memory_map FENRIK_CLI sets ql_firmware_address, ql_configuration_address,
# ql_configuration_size and the rest of what "fenrik-cli memory-map" prints.
ql_memory_map() {
  local map
  map=$("$1" memory-map) || return 1
  eval "$(printf '%s\n' "$map" | grep -E '^[a-z_]+=[0-9A-Za-z.]+$' | sed 's/^/ql_/')"
}

# ql_flash_holds FLASH FIRMWARE CONFIGURATION: true when the simulated
# device's flash file holds the firmware image and the configuration image
# at their places.
# The places come from ql_memory_map, called with the Linux build's
# fenrik-cli when no script called it before.
ql_flash_holds() {
  local flash=$1 firmware=$2 configuration=$3
  [ -n "${ql_firmware_address:-}" ] || ql_memory_map "$(dirname "${BASH_SOURCE[0]}")/../build/dist/fenrik-cli" || return 1
  cmp -s -n "$(stat -c %s "$firmware")" -i "0:$((ql_firmware_address))" "$firmware" "$flash" &&
    cmp -s -n "$ql_configuration_size" -i "0:$((ql_configuration_address))" "$configuration" "$flash"
}

# ql_private_loopback COMMAND...: runs COMMAND where UDP port 2007 of
# 127.0.0.1 is its alone: in a network namespace of its own (loopback up,
# nothing else) where the system allows one, else under the lock that the
# tests of the window's uplinda take (a file in the temporary folder).
ql_has_private_network() { command -v ip > /dev/null && unshare -n true 2> /dev/null; }
ql_private_loopback() {
  if ql_has_private_network; then
    unshare -n sh -c 'ip link set lo up && exec "$@"' ql-private-loopback "$@"
  else
    flock "${TMPDIR:-/tmp}/ql5120-udp-2007.lock" "$@"
  fi
}
