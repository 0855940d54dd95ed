# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# The judge of the kernel stage's boots: the table of the tool's cases
# and what each must show, held to the lines the guest's init said with
# the oracle's readings.  Sourced by tests/kernel/real_kernel, and by
# tests/harness/kernel_judge, which feeds it lines of its own:
#
#   judge_boot BOOT        BOOT's lines (LOGS/BOOT.results, its console
#                          LOGS/BOOT.log, its outcome in
#                          $scratch/BOOT/outcome) judged; what is wrong
#                          added to problems
#   boot_ceiling[BOOT]     yes where BOOT's kernel has the ceiling
#                          tunable, whose ceiling is below the two areas
#
# The caller sets logs and scratch, and for the scripts boot provides
# judge_scripts and script_status (scripts_cases.sh).
# shellcheck disable=SC2154 # the caller's logs, scratch; scripts_cases.sh's script_status

# What each case must show.  status: the tool's exit status.  out: "-"
# nothing on standard output; "plain" or "metric", the line in that form
# with a figure between the oracle's two readings.  err: "-" nothing on
# standard error, or the name of the text below.  also: more that must
# hold, comma-separated: "zero" the figure is 0, "above-zero", "moved"
# the oracle's two readings give different figures (swap grew between
# them), "two-areas" both readings saw two areas, "near-ceiling" the
# figure at the warning level or above where over the pages alone it
# reads below 75.  boots: "all", or "ceiling", the boots whose ceiling
# is below the areas (boot_ceiling).
cases='
no-swap                 1    -       zero-swap  -                     all
no-swap-p               1    -       zero-swap  -                     all
idle                    0    plain   -          zero                  all
idle-p                  0    metric  -          zero                  all
pressure                0    plain   -          above-zero            all
pressure-p              0    metric  -          above-zero            all
unprivileged            0    plain   -          above-zero            all
unprivileged-p          0    metric  -          above-zero            all
moving                  0    plain   -          above-zero,moved      all
stdout-closed           1    -       closed     -                     all
usage                   1    -       usage      -                     all
no-kvm                  255  -       no-kvm     -                     all
two-areas               0    plain   -          above-zero,two-areas  all
two-areas-p             0    metric  -          above-zero,two-areas  all
two-areas-unprivileged  0    metric  -          above-zero,two-areas  all
near-ceiling            0    plain   -          near-ceiling          ceiling
'
declare -A texts=(
	[zero-swap]=$'Sorry, kvm_getswapinfo said there is 0 swap available\n'
	[closed]=$'vmgauge: standard output: Bad file descriptor\n'
	[usage]=$'vmgauge: illegal option -- x\nusage: vmgauge [-p]\n'
	[no-kvm]=$'kvm_open: /dev/null: No such file or directory\n'
)
metric_name=freebsd_swap_usage_percent
# The warning level every consumer keeps, and the figure over the pages
# alone below which a gauge over the total shows green.
near_level=90
total_green=75
declare -A boot_ceiling=()

problems=()
problem() { problems+=("kernel: FAIL [$boot] $*"); }

# decode VAR WORD: the guest's %XX escapes undone, into VAR.
decode() {
	printf -v "$1" '%b' "${2//%/\\x}"
}

# shown TEXT: TEXT on one line, its newlines as \n.
shown() {
	local t=${1//$'\n'/\\n}
	echo "'$t'"
}

# figure USED:PAGES:CEILING:AREAS [total]: what vmgauge must say of
# that reading (over the smaller of the pages and the ceiling), or with
# "total", over the pages alone.
figure() {
	local used pages ceiling areas d
	IFS=: read -r used pages ceiling areas <<<"$1"
	d=$pages
	[ "${2:-}" = total ] || [ "$ceiling" -ge "$pages" ] || d=$ceiling
	echo $((used * 100 / d))
}

# case_line NAME: the guest's one line for NAME, its words into f (for
# status, out, err, before, after, tries); false, with the problem said,
# where there is none (counted in never_ran after a failed boot), more
# than one, or the oracle could not read the kernel's swap.
declare -A f=()
case_line() {
	local name=$1 line word
	f=()
	line=$(grep -E "^case=$name " "$lines" || true)
	case $(grep -cE "^case=$name " "$lines" || true) in
	1) ;;
	0)
		# After a failed boot, one line says how many never ran.
		if [ "$outcome" = 'done' ]; then
			problem "case $name: no line from the guest"
		else
			never_ran=$((never_ran + 1))
		fi
		return 1 ;;
	*) problem "case $name: said more than once"; return 1 ;;
	esac
	for word in $line; do
		f[${word%%=*}]=${word#*=}
	done
	if [ "${f[before]}" = unreadable ] || [ "${f[after]}" = unreadable ]; then
		problem "case $name: the oracle could not read the kernel's swap"
		return 1
	fi
}

# bracketed NAME N: the figure N of the case case_line read is between
# the oracle's figures right before and right after its run.
bracketed() {
	local name=$1 n=$2 lo hi
	lo=$(figure "${f[before]}")
	hi=$(figure "${f[after]}")
	[ "$lo" -le "$hi" ] || { local t=$lo; lo=$hi; hi=$t; }
	if [ "$n" -lt "$lo" ] || [ "$n" -gt "$hi" ]; then
		problem "case $name: the figure $n, not between the oracle's $(figure "${f[before]}") right before and $(figure "${f[after]}") right after (${f[before]} -> ${f[after]}, used:pages:ceiling:areas, after ${f[tries]} tries)"
	fi
}

# judge_case NAME STATUS OUT ERR ALSO: the guest's one line for NAME.
judge_case() {
	local name=$1 status=$2 out=$3 err=$4 also=$5 n want_err got_err got_out
	case_line "$name" || return 0
	[ "${f[status]}" = "$status" ] ||
	    problem "case $name: status ${f[status]}, not $status (${f[out]} ${f[err]})"
	want_err=
	[ "$err" = - ] || want_err=${texts[$err]}
	decode got_err "${f[err]}"
	decode got_out "${f[out]}"
	[ "$got_err" = "$want_err" ] ||
	    problem "case $name: standard error $(shown "$got_err"), not $(shown "$want_err")"
	if [ "$out" = - ]; then
		[ -z "$got_out" ] || problem "case $name: standard output $(shown "$got_out"), not nothing"
		return
	fi
	local prefix=
	[ "$out" = plain ] || prefix="$metric_name%20"
	if ! [[ ${f[out]} =~ ^$prefix([0-9]+)%0A$ ]]; then
		problem "case $name: standard output $(shown "$got_out") is not a $out line"
		return
	fi
	n=${BASH_REMATCH[1]}
	bracketed "$name" "$n"
	judge_also "$name" "$also" "$n" "${f[before]}" "${f[after]}"
	judge_ceiling "$name" "${f[before]}" "${f[after]}"
}

judge_also() {
	local name=$1 also=$2 n=$3 before=$4 after=$5 a
	IFS=, read -r -a also <<<"$also"
	for a in "${also[@]}"; do
		case $a in
		-) ;;
		zero) [ "$n" -eq 0 ] || problem "case $name: $n, not 0, on an idle area" ;;
		above-zero) [ "$n" -gt 0 ] || problem "case $name: 0 under pressure" ;;
		moved) [ "$(figure "$before")" -ne "$(figure "$after")" ] ||
		    problem "case $name: the swap did not move between the oracle's readings ($before -> $after)" ;;
		two-areas)
			if [ "${before##*:}" != 2 ] || [ "${after##*:}" != 2 ]; then
				problem "case $name: not two areas ($before -> $after)"
			fi ;;
		near-ceiling)
			[ "$n" -ge "$near_level" ] ||
			    problem "case $name: $n, below the warning level, $near_level, near the ceiling"
			[ "$(figure "$before" total)" -lt "$total_green" ] ||
			    problem "case $name: over the pages alone the same swap reads $(figure "$before" total), not below $total_green ($before)"
			;;
		*) problem "case $name: the table asks for '$a', which the judge does not know" ;;
		esac
	done
}

# A boot without the tunable divides by the pages configured; one with
# it, once both areas are on, by its ceiling, and on a reading where
# that gives another figure than the pages would.
judge_ceiling() {
	local name=$1 before=$2 used pages ceiling areas
	IFS=: read -r used pages ceiling areas <<<"$before"
	if [ "${boot_ceiling[$boot]:-no}" != yes ]; then
		[ "$ceiling" -ge "$pages" ] ||
		    problem "case $name: the ceiling $ceiling is below the $pages pages without kern.maxswzone"
		return
	fi
	[ "$areas" = 2 ] || return 0
	[ "$ceiling" -lt "$pages" ] ||
	    problem "case $name: the ceiling $ceiling is not below the $pages pages of two areas"
	[ "$(figure "$before")" -ne "$(figure "$before" total)" ] ||
	    problem "case $name: the ceiling and the total give the same figure, $(figure "$before")"
}

# tool_cases: the rows of the table for this boot.
tool_cases() {
	local name status out err also where
	while read -r name status out err also where; do
		[ -n "$name" ] || continue
		[ "$where" = all ] || [ "${boot_ceiling[$boot]:-no}" = yes ] || continue
		echo "$name $status $out $err $also"
	done <<<"$cases"
}

# judge_boot BOOT: the boot ran to its end, and each case shows what
# the table asks, and no case the table does not know was run.
judge_boot() {
	local log=$logs/$1.log name status out err also line
	boot=$1
	never_ran=0
	lines=$scratch/$boot.lines
	tr -d '\r' <"$logs/$boot.results" | sed -n 's/^vmgauge-guest: //p' >"$lines"
	outcome=$(cat "$scratch/$boot/outcome" 2>/dev/null || echo no-init)
	[ "$outcome" = 'done' ] || problem "$(guest_outcome_text "$outcome" "$log")"
	while read -r line; do
		problem "the guest's init: $line"
	done < <(grep '^fatal: ' "$lines" || true)
	if [ "$boot" = scripts ]; then
		judge_scripts
	else
		while read -r name status out err also; do
			judge_case "$name" "$status" "$out" "$err" "$also"
		done < <(tool_cases)
	fi
	[ "$never_ran" -eq 0 ] || problem "$never_ran of the table's cases never ran"
	while read -r name; do
		known_case "$name" ||
		    problem "case $name: run by the guest but not in the table"
	done < <(sed -n 's/^case=\([^ ]*\) .*/\1/p' "$lines")
}

known_case() {
	if [ "$boot" = scripts ]; then
		[ -n "${script_status[$1]:-}" ]
	else
		grep -qE "^$1 " <<<"$(tool_cases)"
	fi
}
