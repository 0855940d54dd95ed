# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# What the tests of the shipped consumer files (Zabbix, net-snmp, NRPE,
# cron) share.  Each runs its real daemon inside tests/consumers/isolated,
# where /usr/local is an empty tmpfs, and installs vmgauge there (or
# under another prefix) with cmake --install: the tool the installed
# files name is there vmgauge-fake with a scenario the test sets, so the
# files are used exactly as installed.  Sourced by bash scripts:
#
#   . "$(dirname "$0")/consumers.sh"
#   isolate [-t DIR | -o DIR | -e FILE]... -- "$@"
#                                           re-run the script isolated
#                                           (/usr/local always empty)
#   install_vmgauge BUILD FAKE [PREFIX]     cmake --install under PREFIX
#                                           (default /usr/local), with
#                                           vmgauge-fake as its vmgauge
#   scenario 'used=37 total=100'            what it reads next (first
#                                           sleep=SECONDS for a slow one,
#                                           and before it stubborn for
#                                           one that ignores SIGTERM)
#   wait_for, wait_held, fail, on_exit      steps.sh's, with fail
#                                           showing the logs under
#                                           $test_root
#   start_daemon LOG PROGRAM ARG...         in the background
#   start_syslog SOCKET LOG                 a syslog socket of the test's
#                                           own, each message a line of LOG
#   unpacked PACKAGE DIR                    Debian's PACKAGE downloaded and
#                                           unpacked into DIR, never
#                                           installed (before isolate:
#                                           the namespace has no network)
#   record_mail LOG                         a sendmail that records each
#                                           call in LOG (needs -o /usr/sbin)
#   on_exit stop_servers                    (steps.sh's) stops the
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

# on_fail: steps.sh's fail shows the last lines of each of the test's logs.
on_fail() {
	local log
	for log in "$test_root"/*.log; do
		[ -f "$log" ] && tail -n 20 "$log" | sed "s|^|$(basename "$log"): |"
	done
}

# install_vmgauge BUILD FAKE [PREFIX]: the build installed under PREFIX
# (default /usr/local) as a user installs it, its files made for that
# prefix; then its vmgauge replaced by a copy of vmgauge-fake, which
# every user may run, reading its scenario from a file and counting its
# runs in another (runs_so_far).  Sets prefix.
install_vmgauge() {
	local build=$1 fake=$2
	prefix=${3:-/usr/local}
	mkdir -p "$test_root"
	cmake --install "$build" --prefix "$prefix" >"$test_root/install.log" 2>&1 ||
	    fail "cmake --install $build --prefix $prefix failed: $(cat "$test_root/install.log")"
	mkdir -p "$prefix/libexec"
	chmod 755 "$prefix" "$prefix/bin" "$prefix/libexec" "$test_root"
	install -m 755 "$fake" "$prefix/libexec/vmgauge-fake"
	install -m 666 /dev/null "$test_root/runs"
	# A scenario may begin with sleep=SECONDS: a tool slow to answer;
	# before that, with stubborn: a tool that ignores SIGTERM.
	cat >"$prefix/bin/vmgauge" <<EOF
#!/bin/sh
echo run >>$test_root/runs
scenario=\$(cat $test_root/scenario)
case \$scenario in
stubborn\ *) trap '' TERM; scenario=\${scenario#stubborn } ;;
esac
case \$scenario in
sleep=*) s=\${scenario%% *}; scenario=\${scenario#"\$s"}; sleep "\${s#sleep=}" ;;
esac
VMGAUGE_FAKE=\$scenario exec $prefix/libexec/vmgauge-fake "\$@"
EOF
	chmod 755 "$prefix/bin/vmgauge"
	scenario "used=37 total=100"
}

# unpacked PACKAGE DIR: Debian's PACKAGE, downloaded with apt-get and
# unpacked into DIR, once (DIR stays, beside the test's build), and
# never installed: for a daemon whose package's dependencies would bring
# what no test may have, such as a monitoring plugins collection with
# swap and memory checks of its own.
unpacked() {
	local package=$1 dir=$2 deb
	[ ! -f "$dir/.unpacked" ] || return 0
	rm -rf "$dir" "$dir.download"
	mkdir -p "$dir.download"
	# As root: apt's own user could not write into the folder.
	(cd "$dir.download" && apt-get -q -o APT::Sandbox::User=root download "$package") \
	    >"$dir.log" 2>&1 || fail "apt-get download $package failed: $(tail -n 3 "$dir.log")"
	deb=$(find "$dir.download" -name "${package}_*.deb" | head -n 1)
	[ -n "$deb" ] || fail "apt-get download $package gave no .deb: $(tail -n 3 "$dir.log")"
	dpkg-deb -x "$deb" "$dir" || fail "dpkg-deb -x $deb failed"
	rm -rf "$dir.download"
	: >"$dir/.unpacked"
}

# datadir: where the installed consumers' files are.
datadir() {
	echo "$prefix/share/vmgauge"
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

# munin_says COMMAND: the banner and whole answer of the munin-node on
# 127.0.0.1:4949 to COMMAND, in Munin's protocol.
munin_says() {
	exec 3<>/dev/tcp/127.0.0.1/4949 || return 1
	printf '%s\nquit\n' "$1" >&3
	timeout 10 cat <&3
	exec 3<&-
}

# start_syslog SOCKET LOG: a datagram socket at SOCKET, as syslogd's
# /dev/log, that writes each message it gets as one line of LOG; ready
# when it returns.
start_syslog() {
	local socket=$1 log=$2 start=$SECONDS
	rm -f "$socket"
	: >"$log"
	# shellcheck disable=SC2016 # perl's variables, not the shell's
	start_daemon "$test_root/syslog.log" perl -MIO::Socket::UNIX -e '
	    my ($path, $log) = @ARGV;
	    my $s = IO::Socket::UNIX->new(Type => SOCK_DGRAM, Local => $path)
		or die "bind $path: $!";
	    chmod 0666, $path;
	    open(my $out, ">>", $log) or die "$log: $!";
	    $out->autoflush(1);
	    while (defined $s->recv(my $m, 65536)) { $m =~ s/\n*$//; print $out "$m\n"; }
	' "$socket" "$log"
	until [ -S "$socket" ]; do
		[ $((SECONDS - start)) -lt 10 ] || fail "the syslog socket $socket never appeared"
		sleep 0.05
	done
}

# record_mail LOG: /usr/sbin/sendmail, where cron sends its mail, as a
# script that records each call, its arguments and its message, in LOG.
record_mail() {
	local log=$1
	install -m 666 /dev/null "$log"
	cat >/usr/sbin/sendmail <<EOF
#!/bin/sh
{ echo "sendmail \$*"; cat; echo; } >>$log
EOF
	chmod 755 /usr/sbin/sendmail
}
