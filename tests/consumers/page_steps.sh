# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# A page's steps, run as written: every command of every block of a
# section of a page of docs/ ("On FreeBSD", "On Debian"), in page order,
# by one sh as a fresh root shell runs them, each followed by its
# status; then each held to the status it should end with and to what
# the page says it prints.  Sourced by the tests that run a page's
# steps (freebsd_steps, and each consumer's test on Debian), after
# consumers.sh:
#
#   run_page PAGE SECTION [UNIT]  the section's commands (any section's,
#                                 "Levels" say), run by sh with
#                                 $host_bin first on PATH; with UNIT, a
#                                 function of the test's own, each
#                                 "systemctl ACTION NAME" a command
#                                 makes is UNIT ACTION NAME, run by the
#                                 test itself (so that its daemons are
#                                 its own, stopped as the test ends),
#                                 its status systemctl's
#   judge_page PAGE               (PAGE:SECTION for a section other than
#                                 "On FreeBSD" and "On Debian", in these
#                                 four) every command ended, with 0 (or what
#                                 $allowed says), and with no refusal
#                                 of rc.subr's
#   says PAGE START TEXT          the first command of PAGE that starts
#                                 with START printed a line holding TEXT
#   prints PAGE START TEXT        ... printed TEXT, and nothing else
#   output PAGE N                 what command N printed
#   page_section PAGE SECTION     the section's lines, as the page has
#                                 them
#   unit_takes NAME PID ACTIONS ACTION UNIT
#                                 in a test's UNIT function: whether
#                                 the page's systemctl ACTION UNIT is
#                                 one the unit NAME takes, as systemd
#                                 would; if so, its daemon (PID) is
#                                 stopped, for the function to start
#                                 it again on what the steps wrote
#
# A command goes on while its line ends in a backslash, a pipe, && or
# ||, and a here-document to its EOF.  Where the page says to wait, the
# wait, which is no step, comes before each command of the page that
# starts so: $waits, PAGE<TAB>START OF COMMAND<TAB>WAIT a line.  A
# command that may end otherwise than with 0: $allowed,
# PAGE<TAB>START OF COMMAND<TAB>STATUS a line.
# shellcheck disable=SC2154 # the test's test_root, waits and allowed

page_docs=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/docs
# First on the steps' PATH: the test's stand-ins for the host's commands.
host_bin=$test_root/bin

# page_section PAGE SECTION: the lines of PAGE's section SECTION, to
# the next heading of its rank.
page_section() {
	awk -v t="## $2" '$0 == t { on = 1; next } /^## / { on = 0 } on' "$page_docs/$1"
}

# page_script PAGE SECTION: the section's commands as a script for sh,
# each followed by a line with its number and status, and each preceded
# by its wait where it has one.
page_script() {
	page_section "$1" "$2" | awk -F '\t' -v page="$1" '
	    NR == FNR { if ($1 == page) wait[$2] = $3; next }
	    /^    / || (heredoc && /^$/) {
		line = substr($0, 5)
		if (!open)
			for (w in wait)
				if (index(line, w) == 1) print wait[w]
		if (!open) { n++; printf "echo \"@@ %d start\"\n", n; open = 1 }
		print line
		if (heredoc) { if (line == "EOF") heredoc = 0 }
		else if (line ~ /<<.?EOF.?$/) heredoc = 1
		if (!heredoc && line !~ /(\\|\||&&|\|\|)$/) {
			# On a line of its own, after an output with no last newline.
			printf "page_steps_status=$?; echo; echo \"@@ %d status $page_steps_status\"\n", n; open = 0
		}
		next
	    }' <(printf '%s\n' "${waits:-}") -
}

# run_page PAGE SECTION [UNIT]: the script in $test_root/PAGE.sh, its
# commands "N<TAB>first line" a line in $test_root/PAGE.commands, their
# output in $test_root/PAGE.out, "@@ N start" before each and "@@ N
# status S" after.
run_page() {
	local page=$1 section=$2 unit=${3:-} sh_pid req action name status key
	# The files of a section other than the two a page's test runs are
	# named by both.
	key=$page
	case $section in
	"On FreeBSD" | "On Debian") ;;
	*) key="$page:${section// /-}" ;;
	esac
	page_script "$page" "$section" >"$test_root/$key.sh"
	awk '/^echo "@@ [0-9]+ start"$/ { n = $3; getline; print n "\t" $0 }' "$test_root/$key.sh" \
	    >"$test_root/$key.commands"
	[ -s "$test_root/$key.commands" ] || fail "docs/$page has no command in its section $section"
	mkdir -p "$host_bin"
	if [ -n "$unit" ]; then
		rm -f "$test_root/systemctl.request" "$test_root/systemctl.answer"
		mkfifo "$test_root/systemctl.request" "$test_root/systemctl.answer"
		install -m 755 "$tests_dir/debian_host/systemctl" "$host_bin/systemctl"
	fi
	# With a unit, the steps' end is said down the request pipe, so that
	# the loop below reads whole lines, never with a timeout: a read
	# that times out loses what it had read of a line.
	(
		status=0
		(cd /root 2>/dev/null || cd /; PAGE_STEPS_DIR=$test_root PATH=$host_bin:/usr/local/sbin:/usr/local/bin:$PATH \
		    sh "$test_root/$key.sh") >"$test_root/$key.out" 2>&1 || status=$?
		[ -z "$unit" ] || echo "@@end" >"$test_root/systemctl.request"
		exit "$status"
	) &
	sh_pid=$!
	if [ -n "$unit" ]; then
		# Read and write, so that the pipe never reads as ended while
		# the steps run.
		exec {req}<>"$test_root/systemctl.request"
		while read -r action name <&"$req" && [ "$action" != "@@end" ]; do
			status=0
			# In the test's own output: a fail there ends the test,
			# saying why.
			"$unit" "$action" "${name%.service}" || status=$?
			echo "$status" >"$test_root/systemctl.answer"
		done
		exec {req}<&-
	fi
	wait "$sh_pid"
}

# unit_takes NAME PID ACTIONS ACTION UNIT: UNIT is NAME, ACTION one of
# the words of ACTIONS, and a reload finds the daemon running (PID set:
# systemd reloads no unit that is not); then the daemon is stopped.
# Else systemctl's words and a status of its own.
unit_takes() {
	[ "$5" = "$1" ] || { echo "no unit $5 here"; return 5; }
	[[ " $3 " == *" $4 "* ]] || { echo "no action $4 here"; return 1; }
	[ "$4" != reload ] || [ -n "$2" ] || { echo "$1.service is not active, cannot reload."; return 1; }
	[ -z "$2" ] || stop_server "$2"
}

# command_number PAGE START: the number of PAGE's first command that
# starts with START.
command_number() {
	local n
	n=$(awk -F '\t' -v s="$2" 'index($2, s) == 1 { print $1; exit }' "$test_root/$1.commands")
	[ -n "$n" ] || fail "$1 has no command that starts with '$2'"
	echo "$n"
}

output() {
	awk -v n="$2" '$0 == "@@ " n " start" { on = 1; next } on && $1 == "@@" && $2 == n { exit } on' \
	    "$test_root/$1.out"
}

judge_page() {
	local page=$1 n first got want p start s
	while IFS=$'\t' read -r n first; do
		got=$(sed -n "s/^@@ $n status //p" "$test_root/$page.out")
		want=0
		while IFS=$'\t' read -r p start s; do
			[ "$p" = "$page" ] && [[ $first == "$start"* ]] && want=$s
		done <<<"${allowed:-}"
		[ -n "$got" ] || fail "$page: '$first' never ended: $(tail -n 5 "$test_root/$page.out")"
		[ "$got" = "$want" ] ||
		    fail "$page: '$first' ended with $got, not $want: $(output "$page" "$n" | tail -n 5)"
		# rc.subr refuses a service rc.conf does not turn on, and ends
		# with 0: its words are the refusal.
		! output "$page" "$n" | grep -q "^Cannot '[a-z]*' " ||
		    fail "$page: '$first' was refused: $(output "$page" "$n" | grep "^Cannot '")"
	done <"$test_root/$page.commands"
	echo "ok: $page: $(wc -l <"$test_root/$page.commands") commands, as written"
}

says() {
	local n
	n=$(command_number "$1" "$2")
	output "$1" "$n" | grep -qF -- "$3" ||
	    fail "$1: '$2' printed $(output "$1" "$n" | head -n 5), not a line with '$3'"
	echo "ok: $1: '$2' printed '$3'"
}

prints() {
	local n got
	n=$(command_number "$1" "$2")
	got=$(output "$1" "$n")
	[ "$got" = "$3" ] || fail "$1: '$2' printed
$got
not
$3"
	echo "ok: $1: '$2' printed what the page says"
}
