#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# The kernel stage's steps on FreeBSD's own userland, run by FreeBSD's
# /bin/sh in the guest, one a case: the init runs
# `/bin/sh /vmgauge-guest/steps.sh STEP` and says what it printed.
# Only our own scripts, the tool, and the base programs a step or the
# stock `periodic daily` calls run here.
#
#   setup          /etc from the image's copy, /var laid out, the
#                  admin's own rc.conf and periodic.conf
#   page_steps     the pages' FreeBSD steps that need only the base,
#                  as the host took them from the pages, then both files
#   periodic daily|local [KNOB=VALUE...]
#                  `periodic daily` (the stock run, every daily script)
#                  or `periodic /usr/local/etc/periodic/daily` (the same
#                  periodic and daily knobs, over the local scripts
#                  alone: ours), with those knobs in periodic.conf.local;
#                  our section of the report
#   netdata        the Netdata plugin's first update
#   collectd       the collectd script's first PUTVAL
#   textfile       the textfile writer twice: the file, its mode, and
#                  whether the second run renamed a new file into place
#   syntax         `sh -n` on every shell script installed
#   cron           the job of the cron file a page's steps copied, as
#                  cron runs it (by /bin/sh; the init runs this step as
#                  the line's user), then the file it wrote
#   textfile_dir   the node exporter's textfile directory, made as its
#                  page says the port's rc script makes it: nobody's,
#                  mode 1755
#   cron_daemon    FreeBSD's own cron, started by daemon(8), until the
#                  job of the cron file a page's steps copied has written
#                  the file anew (two minutes at most), then the file,
#                  its mode and its owner
set -u
here=/vmgauge-guest
prefix=/usr/local

setup() {
	cp -Rp /etc.stock/. /etc/ || return 1
	cp -Rp "$prefix/etc.stock/." "$prefix/etc/" || return 1
	# The lines of Monit's sample monitrc that its page's steps act on,
	# as the port installs it: the test's own copy (the one
	# consumers/freebsd_steps lays out), since no Monit is here.
	cp "$here/monitrc.sample" "$prefix/etc/monitrc" || return 1
	chmod 600 "$prefix/etc/monitrc"
	mtree -deiU -f /etc/mtree/BSD.var.dist -p /var >/dev/null || return 1
	# An admin's own lines, which no step may lose.
	printf '# the admin'"'"'s own\nhostname="guest.example"\n' >/etc/rc.conf
	printf '# the admin'"'"'s own\ndaily_clean_tmps_enable="YES"\ndaily_output="/var/log/daily.log"\n' \
	    >/etc/periodic.conf
	echo "setup: done"
}

page_steps() {
	# As an admin pastes them into a root shell: a step's failing
	# status (a grep that finds nothing) does not stop the next.
	/bin/sh "$here/page-steps.sh"
	echo "== /etc/rc.conf"
	cat /etc/rc.conf
	echo "== /etc/periodic.conf"
	cat /etc/periodic.conf
	echo "== $prefix/etc/monitrc $(stat -f %Lp "$prefix/etc/monitrc")"
	cat "$prefix/etc/monitrc"
}

# Our section of the report: from its heading to the blank line after.
periodic() {
	what=daily
	[ "$1" = daily ] || what=$prefix/etc/periodic/daily
	shift
	: >/etc/periodic.conf.local
	for knob; do
		echo "$knob" >>/etc/periodic.conf.local
	done
	rm -f /var/log/daily.log
	/usr/sbin/periodic "$what" || return 1
	awk '/^Usable swap status:$/ { on = 1 } on && /^$/ { exit } on { print }' \
	    /var/log/daily.log
	# The stock run always shows the section: where it does not, the
	# whole report says why.
	if [ "$what" = daily ] && ! grep -q '^Usable swap status:$' /var/log/daily.log 2>/dev/null; then
		echo "no section in the report:" >&2
		cat /var/log/daily.log >&2
	fi
	rm -f /etc/periodic.conf.local
}

netdata() {
	"$prefix/libexec/vmgauge/vmgauge.plugin" 1 | head -n 5
}

collectd() {
	COLLECTD_HOSTNAME=guest COLLECTD_INTERVAL=10 "$prefix/libexec/vmgauge/collectd" |
	    head -n 1
}

textfile() {
	dir=/tmp/textfile
	mkdir -p "$dir" || return 1
	"$prefix/libexec/vmgauge/textfile" "$dir" || return 1
	first=$(stat -f %i "$dir/vmgauge.prom")
	"$prefix/libexec/vmgauge/textfile" "$dir" || return 1
	second=$(stat -f %i "$dir/vmgauge.prom")
	cat "$dir/vmgauge.prom"
	echo "mode $(stat -f %Lp "$dir/vmgauge.prom")"
	if [ "$first" != "$second" ]; then
		echo "renamed into place"
	else
		echo "written in place"
	fi
	echo "files: $(find "$dir" -mindepth 1 -exec basename {} \; | sort | tr '\n' ' ')"
}

syntax() {
	find "$prefix" -path "$prefix/etc.stock" -prune -o -type f -print | sort |
	    while read -r f; do
			[ "$(head -c 9 "$f")" = '#!/bin/sh' ] || continue
			if /bin/sh -n "$f" 2>/dev/null; then
				echo "ok $f"
			else
				echo "bad $f"
			fi
		done
}

cron() {
	line=$(grep -E '^[*0-9]' "$prefix/etc/cron.d/vmgauge") || return 1
	user=$(echo "$line" | awk '{ print $6 }')
	command=$(echo "$line" | cut -d ' ' -f 7-)
	echo "the line's user $user, run as $(id -un)"
	SHELL=/bin/sh /bin/sh -c "$command" || return 1
	cat /var/tmp/node_exporter/vmgauge.prom
	echo "mode $(stat -f %Lp /var/tmp/node_exporter/vmgauge.prom)"
}

textfile_dir() {
	dir=/var/tmp/node_exporter
	mkdir -p "$dir" && chown nobody:nobody "$dir" && chmod 1755 "$dir" || return 1
	stat -f '%Su:%Sg %Sp' "$dir"
}

cron_daemon() {
	prom=/var/tmp/node_exporter/vmgauge.prom
	rm -f "$prom"
	# cron keeps its own pid in /var/run/cron.pid.
	daemon -p /var/run/vmgauge-guest-cron.pid /usr/sbin/cron -n || return 1
	waited=0
	while [ ! -s "$prom" ] && [ "$waited" -lt 120 ]; do
		sleep 1
		waited=$((waited + 1))
	done
	kill "$(cat /var/run/vmgauge-guest-cron.pid)"
	[ -s "$prom" ] || { echo "cron wrote no $prom in $waited s" >&2; return 1; }
	cat "$prom"
	echo "mode $(stat -f %Lp "$prom"), $(stat -f %Su "$prom")'s"
}

step=$1
shift
case $step in
setup | page_steps | periodic | netdata | collectd | textfile | syntax | cron | textfile_dir | cron_daemon)
	"$step" "$@" ;;
*) echo "steps.sh: no step $step" >&2; exit 2 ;;
esac
