# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# The steps every bash test shares: how it fails, how it cleans up, and
# how it waits for a state.  Sourced first, by consumers/servers.sh (and
# so by every consumer test) and by the harness and swap scripts:
#
#   . "$(dirname "$0")/../steps.sh"
#   fail MESSAGE                     say so on standard error, run the
#                                    test's on_fail if it has one (its
#                                    logs), and end the whole test with
#                                    status 1, also from inside $(...),
#                                    a pipeline or any other subshell
#   on_exit COMMAND                  COMMAND when the test ends, by exit
#                                    or by HUP, INT or TERM
#   wait_for SECONDS WHAT COMMAND... poll until COMMAND succeeds
#   wait_held SECONDS HOLD WHAT COMMAND...
#                                    poll until COMMAND has succeeded at
#                                    every poll for HOLD seconds on end
#   wait_steady SECONDS HOLD WHAT COMMAND...
#                                    poll until COMMAND has succeeded and
#                                    printed the same answer at every
#                                    poll for HOLD seconds on end; the
#                                    answer in `steady`
#   count_reaches N COMMAND...       COMMAND prints a count, N or more
#   json_holds FILTER [JQ-ARG...]    standard input is JSON, and FILTER
#                                    gives true of it (jq -e alone takes
#                                    an empty input for true)
#
# A COMMAND that wait_for or wait_held polls may set `seen` to what it
# found; a wait that runs out of time shows it beside WHAT.  wait_steady
# runs COMMAND in a subshell, and takes what it prints as `seen`.
#
# A fail in a subshell would otherwise end only the subshell: in
# x=$(api ...) an error would read as an empty answer, and an empty
# answer can be the one a test wants ("no problems").  So a fail in a
# subshell leaves a mark, a file named by the test's own run, and
# before each command the test's shell, its functions and its subshells
# look for it (a DEBUG trap, inherited by all of them): the test then
# exits 1 at once, and its EXIT trap runs as after any fail.  (A signal
# to the test's shell would do the same sooner, but bash can run a trap
# in the middle of expanding $(...), and exiting there crashes it.)

steps_pid=$$
# The mark is named by a random number as well as the process: a test
# in a PID namespace of its own (consumers/isolated) has a small number
# for its process, which a test beside it in another namespace may have
# too, and /tmp is the machine's.
# shellcheck disable=SC2154 # SRANDOM is bash's own
steps_failed=${TMPDIR:-/tmp}/vmgauge-test-failed.$steps_pid.$SRANDOM$SRANDOM
rm -f "$steps_failed"
set -o functrace
# shellcheck disable=SC2154 # BASHPID is bash's own
trap '[ ! -e "$steps_failed" ] || { [ "$BASHPID" != "$steps_pid" ] || rm -f "$steps_failed"; exit 1; }' DEBUG

fail() {
	echo "FAIL: $*" >&2
	if declare -F on_fail >/dev/null; then
		on_fail >&2
	fi
	# shellcheck disable=SC2154 # BASHPID is bash's own
	[ "$BASHPID" = "$steps_pid" ] || : >"$steps_failed"
	exit 1
}

# on_exit COMMAND: COMMAND runs when the test ends, whether it exits or
# is sent HUP, INT or TERM (which end it with 128 + the signal).
on_exit() {
	# shellcheck disable=SC2064 # COMMAND is the caller's, as given
	trap "$1" EXIT
	trap 'exit 129' HUP
	trap 'exit 130' INT
	trap 'exit 143' TERM
}

# wait_for SECONDS WHAT COMMAND...: poll until COMMAND succeeds, then say
# so; after SECONDS, fail.  The bound is only how long a failure takes
# to be reported.
wait_for() {
	local seconds=$1 what=$2 start=$SECONDS
	shift 2
	seen=
	until "$@"; do
		[ $((SECONDS - start)) -lt "$seconds" ] ||
		    fail "after ${seconds}s, still not: $what${seen:+ (last seen: $seen)}"
		sleep 0.2
	done
	echo "ok: $what ($((SECONDS - start))s)"
}

# wait_held SECONDS HOLD WHAT COMMAND...: poll until COMMAND has
# succeeded at every poll for HOLD seconds on end, so that a state seen
# once in passing (a daemon still starting, a value on its way) is not
# taken for the state; after SECONDS, fail.
wait_held() {
	local seconds=$1 hold=$2 what=$3 start=$SECONDS since=
	shift 3
	seen=
	while :; do
		if "$@"; then
			since=${since:-$SECONDS}
			[ $((SECONDS - since)) -lt "$hold" ] || break
		else
			since=
		fi
		[ $((SECONDS - start)) -lt "$seconds" ] ||
		    fail "after ${seconds}s, not held for ${hold}s: $what${seen:+ (last seen: $seen)}"
		sleep 0.2
	done
	echo "ok: $what, held ${hold}s ($((SECONDS - start))s)"
}

# wait_steady SECONDS HOLD WHAT COMMAND...: poll until COMMAND has
# succeeded at every poll for HOLD seconds on end and printed the same
# answer each time, a judgement that has stopped moving (a daemon's
# status, which it may show before or after the value that sets it);
# the answer in `steady`.  After SECONDS, fail.
wait_steady() {
	local seconds=$1 hold=$2 what=$3 start=$SECONDS since='' answer
	shift 3
	seen='' steady=''
	while :; do
		if answer=$("$@"); then
			if [ -n "$since" ] && [ "$answer" = "$steady" ]; then
				[ $((SECONDS - since)) -lt "$hold" ] || break
			else
				since=$SECONDS steady=$answer
			fi
		else
			since=''
		fi
		seen=$answer
		[ $((SECONDS - start)) -lt "$seconds" ] ||
		    fail "after ${seconds}s, not steady for ${hold}s: $what${seen:+ (last seen: $seen)}"
		sleep 0.2
	done
	echo "ok: $what, steady ${hold}s: $steady ($((SECONDS - start))s)"
}

# count_reaches N COMMAND...: COMMAND prints a count, and it is N or
# more; the count in `seen`.
count_reaches() {
	local n=$1
	shift
	seen=$("$@")
	[ "${seen:-0}" -ge "$n" ]
}

# json_holds FILTER [JQ-ARG...]: standard input holds a JSON value, and
# FILTER gives true of the first one.
json_holds() {
	local filter=$1
	shift
	jq -en "$@" "input | ($filter)" >/dev/null 2>&1
}
