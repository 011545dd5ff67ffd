#!/usr/bin/env bash
# Checks the zero-configuration browser against avahi, an independent mDNS responder: starts
# a private D-Bus bus and avahi-daemon inside a fresh network namespace (a veth pair carries
# the multicast), publishes a MAVLink service with avahi-publish and runs tst_VyrMdnsBrowser
# there. Needs root, iproute2, dbus-daemon, avahi-daemon and avahi-utils.
# Usage: test/support/mdns_avahi_check.sh <build folder>
set -euo pipefail
build="${1:-build}"
ns="ostmdns$$"
work=$(mktemp -d)
cleanup() {
    [ -f "$work/avahi.pid" ] && kill "$(cat "$work/avahi.pid")" 2>/dev/null || true
    [ -f "$work/publish.pid" ] && kill "$(cat "$work/publish.pid")" 2>/dev/null || true
    [ -f "$work/bus.pid" ] && kill "$(cat "$work/bus.pid")" 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=$work/bus.sock</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/></policy></busconfig>
CONF
cat > "$work/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=va
enable-dbus=yes
[publish]
publish-workstation=no
CONF

ip netns add "$ns"
ip netns exec "$ns" sh -c 'ip link set lo up &&
    ip link add va type veth peer name vb && ip link set va multicast on up && ip link set vb multicast on up &&
    ip addr add 10.77.0.1/24 dev va && ip addr add 10.77.0.2/24 dev vb && ip route add 224.0.0.0/4 dev va'

export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus.sock"
ip netns exec "$ns" dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile & echo $! > "$work/bus.pid"
for _ in $(seq 50); do [ -S "$work/bus.sock" ] && break; sleep 0.1; done
ip netns exec "$ns" env DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" \
    avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f "$work/avahi.conf" >"$work/avahi.log" 2>&1 &
echo $! > "$work/avahi.pid"
for _ in $(seq 50); do avahi-browse -at >/dev/null 2>&1 && break; sleep 0.1; done
ip netns exec "$ns" env DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" \
    avahi-publish -s "Ostrevane Test" _mavlink._udp 14550 sysid=7 >"$work/publish.log" 2>&1 &
echo $! > "$work/publish.pid"
sleep 1

ip netns exec "$ns" env QT_QPA_PLATFORM=offscreen OSTREVANE_MDNS_AVAHI_SERVICE="_mavlink._udp.local.|Ostrevane Test|14550" \
    "$build/test/tst_VyrMdnsBrowser" reportsAvahiPublishedService
