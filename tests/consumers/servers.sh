# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# Servers on loopback for the tests that need a real consumer: started
# on a port the kernel picks, asked over plain HTTP, and stopped when
# the test ends.  Sourced by bash scripts:
#
#   . "$(dirname "$0")/servers.sh"
#   start_server LOG IDENTITY PROGRAM ARG...   ({PORT} in an ARG becomes
#                                               0: the kernel's choice)
#   http_get PORT PATH                          the body, if status 200
#   http_post PORT PATH TYPE BODY               likewise, for a POST
#   listening_port PID [tcp|udp]                the loopback port PID
#                                               listens on
#   stop_servers                                (from the caller's EXIT
#                                               trap)
#   stop_server PID                             one of them, before the
#                                               test starts it again
#   served SHIPPED OUT SED-SCRIPT LINES         a shipped file, shortened
#                                               for a test, as OUT
#   start_exporter LOG DIR                      the node exporter
#                                               ($node_exporter), its
#                                               textfile collector alone
#                                               reading DIR
#
# IDENTITY is "PATH PATTERN": the server counts as ready only when PATH
# answers 200 with a body that matches the extended regular expression
# PATTERN, something only that kind of server says about itself.
#
# Every wait is bounded by the clock: a server gets server_ready_seconds
# (default 60) to answer as itself, however it fails to, and
# server_stop_seconds (default 10) to end on SIGTERM before it gets
# SIGKILL.  A server also gets SIGKILL when the script that started it
# dies, however it dies.
#
# bash only: it talks HTTP through /dev/tcp, so no client is needed.
# It sources ../steps.sh, whose fail, on_exit, wait_for and wait_held
# every test that sources this uses.

# shellcheck source=tests/steps.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/steps.sh"

server_pids=()
# Debian's node exporter, or upstream's; empty where neither is.
node_exporter=$(command -v prometheus-node-exporter || command -v node_exporter || true)
server_port=
server_ready_seconds=${server_ready_seconds:-60}
server_stop_seconds=${server_stop_seconds:-10}

# stop_servers: SIGTERM to each server, then SIGKILL to any still
# running after server_stop_seconds; each is waited for.
stop_servers() {
	local pid start=$SECONDS
	for pid in "${server_pids[@]}"; do
		kill -TERM "$pid" 2>/dev/null
	done
	for pid in "${server_pids[@]}"; do
		reap_server "$pid" "$start"
	done
	server_pids=()
}

# stop_server PID: stop_servers for the one server PID, which the test
# may then start again.
stop_server() {
	local pid=$1 p
	local -a server_pids_kept=()
	kill -TERM "$pid" 2>/dev/null
	reap_server "$pid" "$SECONDS"
	for p in "${server_pids[@]}"; do
		[ "$p" = "$pid" ] || server_pids_kept+=("$p")
	done
	server_pids=("${server_pids_kept[@]}")
}

# reap_server PID START: wait for PID, sent SIGTERM at START (bash's
# SECONDS), and SIGKILL it server_stop_seconds after.
reap_server() {
	local pid=$1 start=$2
	while kill -0 "$pid" 2>/dev/null &&
	    [ $((SECONDS - start)) -lt "$server_stop_seconds" ]; do
		sleep 0.1
	done
	if kill -0 "$pid" 2>/dev/null; then
		echo "stop_servers: $pid ($(ps -o comm= -p "$pid")) still running ${server_stop_seconds}s after SIGTERM; SIGKILL" >&2
		kill -KILL "$pid" 2>/dev/null
	fi
	wait "$pid" 2>/dev/null
}

# http_body REPLY: the body of an HTTP reply, if its status is 200.
http_body() {
	local status
	status=$(printf '%s\n' "$1" | head -n 1 | awk '{ print $2 }')
	[ "$status" = 200 ] || return 1
	printf '%s\n' "$1" | sed '1,/^$/d'
}

# http_get PORT PATH [SECONDS]: an HTTP/1.0 GET to 127.0.0.1:PORT;
# prints the body and succeeds only on status 200 within SECONDS
# (default 10).
http_get() {
	local port=$1 path=$2 seconds=${3:-10} reply
	exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
	printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$path" >&3
	reply=$(timeout "$seconds" cat <&3 | tr -d '\r')
	exec 3<&-
	http_body "$reply"
}

# http_post PORT PATH TYPE BODY [SECONDS]: an HTTP/1.0 POST of BODY, of
# content type TYPE, to 127.0.0.1:PORT; prints the reply's body and
# succeeds only on status 200 within SECONDS (default 30).
http_post() {
	local port=$1 path=$2 type=$3 body=$4 seconds=${5:-30} reply
	exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
	printf 'POST %s HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n%s' \
	    "$path" "$type" "$(printf '%s' "$body" | wc -c)" "$body" >&3
	reply=$(timeout "$seconds" cat <&3 | tr -d '\r')
	exec 3<&-
	http_body "$reply"
}

# urlencode STRING: for a query parameter.
urlencode() {
	local s=$1 i c out=
	for ((i = 0; i < ${#s}; i++)); do
		c=${s:i:1}
		case $c in
		[A-Za-z0-9._~-]) out+=$c ;;
		*) out+=$(printf '%%%02X' "'$c") ;;
		esac
	done
	printf '%s\n' "$out"
}

# listening_port PID [tcp|udp]: the port on 127.0.0.1 that process PID
# has bound, as the kernel reports it; nothing while it has none.
listening_port() {
	local pid=$1 proto=${2:-tcp} flags=-Hltnp
	[ "$proto" = udp ] && flags=-Hlunp
	ss "$flags" 2>/dev/null | awk -v pid="pid=$pid," '
	    index($0, pid) && $4 ~ /^127\.0\.0\.1:[0-9]+$/ {
		sub(/.*:/, "", $4); print $4; exit
	    }'
}

# start_server LOG IDENTITY PROGRAM ARG...: start PROGRAM listening on
# a port the kernel picks (port 0 where an ARG says {PORT}), find that
# port from the kernel's socket table, and wait until it answers as the
# server it should be.  Sets server_port; stop_servers stops it.  No
# port is ever guessed, so two tests running at once cannot meet.
start_server() {
	local log=$1 identity_path=${2%% *} identity=${2#* } pid
	local start=$SECONDS
	local -a argv
	shift 2
	argv=("${@//\{PORT\}/0}")
	# setpriv execs the server with SIGKILL as its parent-death signal.
	setpriv --pdeathsig KILL -- "${argv[@]}" >"$log" 2>&1 &
	pid=$!
	server_pids+=("$pid")
	server_port=
	while [ $((SECONDS - start)) -lt "$server_ready_seconds" ]; do
		kill -0 "$pid" 2>/dev/null || break
		[ -n "$server_port" ] || server_port=$(listening_port "$pid")
		if [ -n "$server_port" ] &&
		    http_get "$server_port" "$identity_path" 2 2>/dev/null |
		    grep -Eq "$identity"; then
			return 0
		fi
		sleep 0.1
	done
	echo "start_server: $1 did not answer as itself on" \
	    "127.0.0.1:${server_port:-?} within ${server_ready_seconds}s" >&2
	return 1
}

# served SHIPPED OUT SED-SCRIPT LINES: the shipped file with SED-SCRIPT
# applied (the durations a server is given, shortened so that a test
# takes seconds), which must change LINES lines and no more; otherwise
# fail.
served() {
	local shipped=$1 out=$2 script=$3 lines=$4 changed
	sed "$script" "$shipped" >"$out"
	changed=$(diff "$shipped" "$out" | grep -c '^<')
	[ "$changed" -eq "$lines" ] ||
	    fail "serving $(basename "$shipped") changed $changed lines, wanted $lines"
}

# start_exporter LOG DIR: the node exporter on a port the kernel picks,
# with its textfile collector alone, reading DIR, as start_server starts
# a server; sets server_port.
start_exporter() {
	start_server "$1" "/metrics ^node_exporter_build_info" "$node_exporter" \
	    --web.listen-address="127.0.0.1:{PORT}" \
	    --collector.disable-defaults --collector.textfile \
	    --collector.textfile.directory="$2"
}
