#!/usr/bin/env bash
# brindlewick-cli run by an ordinary user (nobody) on a card attached
# read-only as a loop device, with the system's own disk service (udisksd),
# polkitd, the system bus and udev. With a polkit rule that lets the user open
# devices, every picture comes back and belongs to the user; without it, the
# refusal text, exit status 1 and no picture.
#
# The services are started here only where none runs, and stopped again by
# the trap whatever happens. Needs root (exit 77, a skip, otherwise).
#
#   disk_service_end_to_end_test.sh BRINDLEWICK_CLI BW_GEN
set -euo pipefail
cli=$1
gen=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "needs root: starts the system's disk services and attaches a loop device"
  exit 77
fi

work=$(mktemp -d)
chmod 0755 "$work"
rule=/etc/polkit-1/rules.d/00-brindlewick-test-$$.rules
device=
started=()
made_run_udev=0
made_bus_socket=0
bus_socket=/run/dbus/system_bus_socket

stop_all() {
  set +e
  rm -f "$rule"
  [ -n "$device" ] && losetup -d "$device"
  # Last started, first stopped: udisksd and polkitd before their bus.
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null
    wait "${started[i]}" 2>/dev/null
  done
  ((made_bus_socket)) && rm -f "$bus_socket"
  ((made_run_udev)) && rm -rf /run/udev
  rm -rf "$work"
}
trap stop_all EXIT
# A test run that times out is ended by a signal: clean up then too.
trap 'exit 1' TERM INT HUP

fail() {
  echo "FAILED: $*" >&2
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $log"; tail -20 "$log"; }
  done >&2
  exit 1
}

# Waits up to ten seconds for a probe command to succeed.
wait_for() {
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

bus_answers() {
  busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus GetId
}
name_owned() {
  busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
    NameHasOwner s "$1" | grep -q true
}

# A run of udevd writes the database the disk service reads its devices from.
if ! udevadm control --ping >/dev/null 2>&1; then
  [ -d /run/udev ] || made_run_udev=1
  /lib/systemd/systemd-udevd >"$work/udevd.log" 2>&1 &
  started+=($!)
  wait_for udevadm control --ping || fail "systemd-udevd does not start"
fi
if ! bus_answers >/dev/null 2>&1; then
  # A socket nobody answers on is left over from an earlier bus.
  rm -f "$bus_socket"
  mkdir -p /run/dbus
  made_bus_socket=1
  dbus-daemon --system --nofork --nopidfile >"$work/dbus.log" 2>&1 &
  started+=($!)
  wait_for bus_answers || fail "the system bus does not start"
fi

"$gen" card "$work/card.img" --manifest "$work/card.manifest" >/dev/null
device=$(losetup -r -f --show "$work/card.img")
udevadm trigger --action=add "$device"
udevadm settle --timeout=10

# Started by hand rather than by the bus, so that the trap stops them.
if ! name_owned org.freedesktop.PolicyKit1; then
  /usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
  started+=($!)
  wait_for name_owned org.freedesktop.PolicyKit1 || fail "polkitd does not start"
fi
if ! name_owned org.freedesktop.UDisks2; then
  /usr/libexec/udisks2/udisksd >"$work/udisksd.log" 2>&1 &
  started+=($!)
  wait_for name_owned org.freedesktop.UDisks2 || fail "udisksd does not start"
fi
knows_device() {
  busctl --system call org.freedesktop.UDisks2 /org/freedesktop/UDisks2/Manager \
    org.freedesktop.UDisks2.Manager ResolveDevice 'a{sv}a{sv}' 1 path s "$device" 0 |
    grep -q block_devices
}
wait_for knows_device || fail "the disk service does not see $device"

# The user's program in a folder the user can reach, and a home of its own.
mkdir -m 0755 "$work/bin"
cp "$cli" "$work/bin/brindlewick-cli"
chmod 0755 "$work/bin/brindlewick-cli"
mkdir "$work/home"
chown nobody:nogroup "$work/home"
as_nobody() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$work/home" "$work/bin/brindlewick-cli" "$@"
}

# No rule: polkit wants the administrator's password, and no agent gives it.
status=0
as_nobody recover "$device" "$work/home/refused" >"$work/refused.out" 2>"$work/refused.err" || status=$?
[ "$status" -eq 1 ] || fail "without the rule: exit status $status, not 1: $(cat "$work/refused.err")"
grep -q "Reading the drive needs the administrator's permission, which was not given." "$work/refused.err" ||
  fail "without the rule: no refusal text: $(cat "$work/refused.err")"
! grep -q "run as root" "$work/refused.err" || fail "without the rule: root advice beside the service"
[ -z "$(find "$work/home/refused" -type f 2>/dev/null)" ] || fail "without the rule: files were written"

# The rule: the user may open devices; polkitd reads it when it appears.
cat >"$rule" <<'EOF'
polkit.addRule(function(action, subject) {
  if (action.id.indexOf("org.freedesktop.udisks2.open-device") == 0 && subject.user == "nobody")
    return polkit.Result.YES;
});
EOF
may_open() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups busctl --system call \
    org.freedesktop.UDisks2 "/org/freedesktop/UDisks2/block_devices/${device#/dev/}" \
    org.freedesktop.UDisks2.Block OpenDevice 'sa{sv}' r 0
}
wait_for may_open || fail "polkitd does not take the rule"

as_nobody recover "$device" "$work/home/out" >"$work/granted.out" 2>"$work/granted.err" ||
  fail "with the rule: exit status $?: $(cat "$work/granted.err")"
expected=$(grep -v '^#' "$work/card.manifest" | cut -f3 | sort)
got=$(find "$work/home/out" -type f -name '*.jpg' -exec sha256sum {} + | cut -d' ' -f1 | sort)
[ "$expected" = "$got" ] || fail "with the rule: the pictures differ from the card's: $(cat "$work/granted.err")"
strangers=$(find "$work/home/out" ! -user nobody)
[ -z "$strangers" ] || fail "with the rule: not the user's: $strangers"
echo "$(echo "$expected" | wc -l) pictures back from $device as nobody; refused without the rule"
