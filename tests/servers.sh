# shellcheck shell=bash
# Servers on loopback for the tests that need a real consumer: started
# on a free port, asked over plain HTTP, and stopped when the test ends.
# Sourced by bash scripts:
#
#   . "$(dirname "$0")/servers.sh"
#   start_server LOG READY_PATH PROGRAM ARG...   ({PORT} in an ARG is
#                                                 the port picked)
#   http_get PORT PATH                           the body, if status 200
#   stop_servers                                 (from the caller's
#                                                 EXIT trap)
#
# bash only: it talks HTTP through /dev/tcp, so no client is needed.

server_pids=()
server_port=

stop_servers() {
	local pid
	for pid in "${server_pids[@]}"; do
		kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
	done
	server_pids=()
}

# http_get PORT PATH: an HTTP/1.0 GET to 127.0.0.1:PORT; prints the body
# and succeeds only on status 200.
http_get() {
	local port=$1 path=$2 reply status
	exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
	printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$path" >&3
	reply=$(timeout 10 cat <&3 | tr -d '\r')
	exec 3<&-
	status=$(printf '%s\n' "$reply" | head -n 1 | awk '{ print $2 }')
	[ "$status" = 200 ] || return 1
	printf '%s\n' "$reply" | sed '1,/^$/d'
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

# start_server LOG READY_PATH PROGRAM ARG...: start PROGRAM on a free
# port, trying others when it cannot bind, and wait until READY_PATH
# answers 200.  Sets server_port; stop_servers stops it.
start_server() {
	local log=$1 ready=$2 try pid
	local -a argv
	shift 2
	for try in 1 2 3 4 5 6 7 8; do
		server_port=$((20000 + (RANDOM * 7 + try) % 40000))
		argv=("${@//\{PORT\}/$server_port}")
		"${argv[@]}" >"$log" 2>&1 &
		pid=$!
		server_pids+=("$pid")
		for _ in $(seq 150); do
			kill -0 "$pid" 2>/dev/null || break
			http_get "$server_port" "$ready" >/dev/null 2>&1 && return 0
			sleep 0.1
		done
		kill "$pid" 2>/dev/null
		wait "$pid" 2>/dev/null
		unset 'server_pids[${#server_pids[@]}-1]'
	done
	return 1
}
