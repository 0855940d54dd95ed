# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# What the tests of the shipped consumer files (Zabbix, net-snmp, NRPE,
# cron) share.  Each runs its real daemon inside tests/consumers/isolated, where
# /usr/local is an empty tmpfs: the tool the shipped files name,
# /usr/local/bin/vmgauge, is there vmgauge-fake with a scenario the test
# sets, so the files are used exactly as shipped.  Sourced by bash
# scripts:
#
#   . "$(dirname "$0")/consumers.sh"
#   isolate [-t DIR | -e FILE]... -- "$@"   re-run the script isolated
#                                           (/usr/local always empty)
#   install_tool VMGAUGE_FAKE               /usr/local/bin/vmgauge
#   scenario 'used=37 total=100'            what it reads next
#   wait_for SECONDS WHAT COMMAND...        servers.sh's poll
#   fail MESSAGE                            say so, show the logs, exit 1
#   start_daemon LOG PROGRAM ARG...         in the background
#   on_exit stop_servers                    (servers.sh's) stops the
#                                           daemons however the test ends

tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
test_root=/usr/local/etc/vmgauge-test
# shellcheck source=tests/consumers/servers.sh
. "$tests_dir/servers.sh"

isolate() {
	local -a opts=()
	while [ $# -gt 0 ] && [ "$1" != -- ]; do
		opts+=("$1")
		shift
	done
	shift
	if [ -z "${VMGAUGE_ISOLATED:-}" ]; then
		VMGAUGE_ISOLATED=1 exec "$tests_dir/isolated" -t /usr/local \
		    "${opts[@]}" "$0" "$@"
	fi
}

fail() {
	local log
	echo "FAIL: $*"
	for log in "$test_root"/*.log; do
		[ -f "$log" ] && tail -n 20 "$log" | sed "s|^|$(basename "$log"): |"
	done
	exit 1
}

# install_tool FAKE: a copy of vmgauge-fake, which every user may run,
# behind /usr/local/bin/vmgauge, reading its scenario from a file and
# counting its runs in another (runs_so_far).
install_tool() {
	mkdir -p /usr/local/bin /usr/local/libexec "$test_root"
	chmod 755 /usr/local/bin /usr/local/libexec "$test_root"
	install -m 755 "$1" /usr/local/libexec/vmgauge-fake
	install -m 666 /dev/null "$test_root/runs"
	cat >/usr/local/bin/vmgauge <<'EOF'
#!/bin/sh
echo run >>/usr/local/etc/vmgauge-test/runs
VMGAUGE_FAKE=$(cat /usr/local/etc/vmgauge-test/scenario) exec /usr/local/libexec/vmgauge-fake "$@"
EOF
	chmod 755 /usr/local/bin/vmgauge
	scenario "used=37 total=100"
}

runs_so_far() {
	wc -l <"$test_root/runs"
}

scenario() {
	printf '%s\n' "$1" >"$test_root/scenario"
	chmod 644 "$test_root/scenario"
}

# start_daemon LOG PROGRAM ARG...: in the background, on the fixed port
# its configuration names (nothing else listens in the namespace);
# stop_servers ends it.
start_daemon() {
	local log=$1
	shift
	setpriv --pdeathsig KILL -- "$@" >"$log" 2>&1 &
	server_pids+=("$!")
}
