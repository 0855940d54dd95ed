# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# shellcheck disable=SC2154 # guest.sh's guest_root; real_kernel's scratch, f, and case_line and bracketed
# The shipped scripts on FreeBSD's own userland: the `scripts` boot of
# real_kernel, whose init (guest/scripts.cpp) runs guest/steps.sh and
# each script as its consumer runs it, by FreeBSD's /bin/sh, on the real
# tool and real swap.  Sourced by real_kernel:
#
#   page_steps                the pages' FreeBSD steps that need only
#                             the base, as a script for the guest
#   judge_scripts             each of the boot's lines, as the table
#                             below asks
#   scripts_admin_tools TREE  where the userland TREE has cron, crontab,
#                             paste, chown and daemon, the boot runs
#                             the cases that need them too; else one
#                             line says they are skipped

# The pages' steps that FreeBSD's base alone can run, each as the page
# has it: every `sysrc` line of an On FreeBSD section, the periodic
# page's line for /etc/periodic.conf, a directory of /usr/local/etc a
# page makes and the shipped file it copies there (the cron file among
# them), and every block that begins with
# an in-place `sed -i` (Monit's, over the test's own copy of the
# sample's lines it acts on), which FreeBSD's sed takes only as
# `sed -i ''`.
page_steps() {
	local page
	echo "# The pages' FreeBSD steps that need only the base, as written."
	for page in "$guest_root"/docs/*.md; do
		awk -v page="docs/${page##*/}" '
		    /^## On FreeBSD/ { on = 1; next }
		    /^## / { on = 0 }
		    !on { next }
		    /^    / {
			line = substr($0, 5)
			if (!inblock) { inblock = 1; sed = line ~ /^sed -i / }
			if (sed) { if (!said++) print "# " page; print line }
			else if (line ~ /^sysrc / || line ~ /^echo .*>>\/etc\/periodic\.conf$/) {
				print "# " page; print line
			} else if (line ~ /^mkdir -p \/usr\/local\/etc\//) {
				made[substr(line, 10)] = 1; print "# " page; print line
			} else if (line ~ /^cp \/usr\/local\/share\/vmgauge\//) {
				n = split(line, w, " "); dir = w[n]; sub(/\/[^\/]*$/, "", dir)
				if (dir in made) { print "# " page; print line }
			}
			next
		    }
		    { inblock = 0; sed = 0; said = 0 }' "$page"
	done
}

# What each case must print, {F} where the figure stands: each the line
# or lines the same script gives under Debian's tests, with the figure
# the tool gave, which must be between the oracle's two readings.  A
# case not here is judged by a function of its own below.
declare -A script_status=(
	[setup]=0 [page-steps]=0 [syntax]=0 [periodic-no-swap]=0
	[periodic-daily]=0 [periodic-quiet]=0 [periodic-warning]=0
	[periodic-warning-hidden]=0 [periodic-critical]=0
	[nagios-ok]=0 [nagios-warning]=1 [nagios-critical]=2
	[munin-config]=0 [munin-fetch]=0 [netdata]=0 [collectd]=0 [textfile]=0
	[cron-line]=0 [textfile-dir]=0 [nagios-unknown]=3 [cron-daemon]=0
)
section=$'Usable swap status:\n{F}% of usable swap space in use.\n'
declare -A script_out=(
	[setup]=$'setup: done\n'
	[periodic-no-swap]=$'Usable swap status:\nNo swap is configured.\n'
	[periodic-daily]=$section
	[periodic-quiet]=''
	[periodic-warning]="${section}That is at or above the warning level, 9%."$'\n'
	[periodic-warning-hidden]=''
	[periodic-critical]="${section}That is at or above the critical level, 2%."$'\n'
	[nagios-ok]=$'SWAP OK: {F}% of usable swap in use | usable_swap={F}%;89;97;0\n'
	[nagios-warning]=$'SWAP WARNING: {F}% of usable swap in use | usable_swap={F}%;5;99;0\n'
	[nagios-critical]=$'SWAP CRITICAL: {F}% of usable swap in use | usable_swap={F}%;1;5;0\n'
	[munin-fetch]=$'usable.value {F}\n'
	[collectd]=$'PUTVAL "guest/vmgauge/percent-usable_swap" interval=10 N:{F}\n'
	[cron-line]=$'the line\'s user nobody, run as nobody\n# HELP freebsd_swap_usage_percent Share of usable swap space in use, as a whole percentage (vmgauge).\n# TYPE freebsd_swap_usage_percent gauge\nfreebsd_swap_usage_percent {F}\nmode 644\n'
	[textfile]=$'# HELP freebsd_swap_usage_percent Share of usable swap space in use, as a whole percentage (vmgauge).\n# TYPE freebsd_swap_usage_percent gauge\nfreebsd_swap_usage_percent {F}\nmode 644\nrenamed into place\nfiles: vmgauge.prom \n'
	[textfile-dir]=$'nobody:nobody drwxr-xr-t\n'
	[nagios-unknown]=$'SWAP UNKNOWN: vmgauge failed with status 1: Sorry, kvm_getswapinfo said there is 0 swap available\n'
	[cron-daemon]=$'# HELP freebsd_swap_usage_percent Share of usable swap space in use, as a whole percentage (vmgauge).\n# TYPE freebsd_swap_usage_percent gauge\nfreebsd_swap_usage_percent {F}\nmode 644, nobody\'s\n'
)
scripts_admin=no

scripts_admin_tools() {
	local t missing=
	for t in usr/sbin/cron usr/bin/crontab usr/bin/paste usr/sbin/chown usr/sbin/daemon etc/pam.d/cron; do
		[ -e "$1/$t" ] || [ -e "$1/${t/#etc/etc.stock}" ] || missing="$missing $t"
	done
	if [ -z "$missing" ]; then
		scripts_admin=yes
		boot_env[scripts]+=" vmgauge.admin_tools=yes"
		return
	fi
	# shellcheck disable=SC2034 # freebsd_skip's
	freebsd_why="but it has no$missing"
	freebsd_skip "kernel: the scripts boot's FreeBSD cron, check_vmgauge's failure and textfile directory" \
	    "cron, crontab, paste, chown and daemon in the userland" "$freebsd_userland_var" || true
}

# debian_output TREE: the outputs that need no tool, from the same
# installed scripts run here by Debian's dash: Munin's config, and the
# Netdata plugin's chart and first BEGIN (its vmgauge is not here, so
# it sets nothing).
debian_output() {
	local tree=$1 lines
	script_out[munin-config]=$(dash "$tree/usr/local/libexec/vmgauge/munin" config; echo x)
	script_out[munin-config]=${script_out[munin-config]%x}
	lines=$(timeout 5 dash "$tree/usr/local/libexec/vmgauge/vmgauge.plugin" 1 2>/dev/null |
	    head -n 3; echo x)
	script_out[netdata]="${lines%x}SET usable = {F}"$'\nEND\n'
}

# matches TEMPLATE TEXT: TEXT is TEMPLATE with one figure in every {F};
# that figure in `figure`, empty where TEMPLATE has none.
matches() {
	local t=$1 text=$2 head rest
	figure=
	if [[ $t == *'{F}'* ]]; then
		head=${t%%\{F\}*}
		[[ $text == "$head"* ]] || return 1
		rest=${text#"$head"}
		[[ $rest =~ ^([0-9]+) ]] || return 1
		figure=${BASH_REMATCH[1]}
	fi
	[ "$text" = "${t//\{F\}/$figure}" ]
}

# judge_script NAME: one case's line, held to its status, its output,
# and its figure to the oracle's bracket.
judge_script() {
	local name=$1 got_out got_err
	case_line "$name" || return 0
	decode got_out "${f[out]}"
	decode got_err "${f[err]}"
	[ "${f[status]}" = "${script_status[$name]}" ] ||
	    problem "case $name: status ${f[status]}, not ${script_status[$name]}; standard error $(shown "$got_err")"
	case $name in
	page-steps) judge_page_steps "$got_out"; return ;;
	syntax) judge_syntax "$got_out"; return ;;
	esac
	[ -z "$got_err" ] || problem "case $name: standard error $(shown "$got_err")"
	if ! matches "${script_out[$name]}" "$got_out"; then
		problem "case $name: $(shown "$got_out"), not $(shown "${script_out[$name]}")"
		return
	fi
	[ -n "$figure" ] || return 0
	bracketed "$name" "$figure"
	# Levels of one digit against a figure of two: compared as strings,
	# "35" would be below "9" and above "100".
	if [ "$name" = periodic-warning ] && { [ "$figure" -lt 10 ] || [ "$figure" -gt 89 ]; }; then
		problem "case $name: the figure $figure cannot tell a numeric comparison from a string one (10 to 89 is wanted)"
	fi
}

# Every knob a page's sysrc line sets is in rc.conf, the line it writes
# to periodic.conf is there, and the admin's own lines are still there.
judge_page_steps() {
	local out=$1 rc periodic monitrc want step
	rc=$(sed -n '/^== \/etc\/rc.conf$/,/^== /p' <<<"$out")
	periodic=$(sed -n '/^== \/etc\/periodic.conf$/,$p' <<<"$out")
	grep -qxF 'hostname="guest.example"' <<<"$rc" ||
	    problem "case page-steps: rc.conf lost the admin's hostname line"
	for want in 'daily_clean_tmps_enable="YES"' 'daily_output="/var/log/daily.log"'; do
		grep -qxF "$want" <<<"$periodic" || problem "case page-steps: periodic.conf lost the admin's $want"
	done
	monitrc=$(sed -n '/^== \/usr\/local\/etc\/monitrc /,$p' <<<"$out")
	[[ $monitrc == '== /usr/local/etc/monitrc 600'* ]] ||
	    problem "case page-steps: monitrc no longer mode 600: $(head -n 1 <<<"$monitrc")"
	grep -qxF 'set httpd unixsocket /var/run/monit.sock permission 0600' <<<"$monitrc" ||
	    problem "case page-steps: Monit's steps left no unixsocket line in monitrc"
	if grep -qE 'admin:monit|port 2812' <<<"$monitrc"; then
		problem "case page-steps: Monit's steps left the sample's port or password: $(shown "$monitrc")"
	fi
	while read -r step; do
		case $step in
		sysrc\ *)
			for want in ${step#sysrc }; do
				grep -qxF "${want%%=*}=\"${want#*=}\"" <<<"$rc" ||
				    problem "case page-steps: '$step' left no ${want%%=*}=\"${want#*=}\" in rc.conf"
			done ;;
		echo\ *)
			want=$(sed -n "s/^echo '\\(.*\\)' >>.*/\\1/p" <<<"$step")
			grep -qxF "$want" <<<"$periodic" ||
			    problem "case page-steps: '$step' left no $want in periodic.conf"
			;;
		esac
	done < <(grep -v '^#' "$scratch/page-steps.sh")
}

# Every shell script installed passes FreeBSD's sh -n, and no other.
judge_syntax() {
	local out=$1 want f
	# The image keeps /usr/local/etc as etc.stock, which the guest
	# copies back.
	want=$(cd "$scratch/userland" && find usr/local -type f | while read -r f; do
		[ "$(head -c 9 "$f" | tr -d '\000')" != '#!/bin/sh' ] || echo "ok /$f"
	done | sed 's|^ok /usr/local/etc\.stock/|ok /usr/local/etc/|' | LC_ALL=C sort)
	[ -n "$want" ] || problem "case syntax: no shell script installed"
	[ "$out" = "$want"$'\n' ] ||
	    problem "case syntax: FreeBSD's sh -n said $(shown "$out"), not $(shown "$want")"
}

judge_scripts() {
	local name
	debian_output "$scratch/userland"
	local -a names=(setup page-steps periodic-no-swap syntax periodic-daily periodic-quiet
	    periodic-warning periodic-warning-hidden periodic-critical nagios-ok
	    nagios-warning nagios-critical munin-config munin-fetch netdata collectd textfile
	    cron-line)
	[ "$scripts_admin" = no ] || names+=(textfile-dir nagios-unknown cron-daemon)
	for name in "${names[@]}"; do
		judge_script "$name"
	done
}
