# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# The cron recipe for the textfile collector, as installed from
# contrib/cron/vmgauge.in and shown in docs/node-exporter.md, run by
# the tests as cron would run it: in cron's minimal environment, but
# pointed at a directory of the test's own, at a program of its
# choosing, and at logger_stand_in for logger.  Sourced by bash
# scripts:
#
#   . "$(dirname "$0")/cron_recipe.sh"
#   load_cron_recipe BUILD DOC DIR  fails, saying why, if the line BUILD
#                                   installs under /usr/local and the
#                                   lines DOC shows differ, or are not
#                                   the one known here
#   run_cron_recipe PROGRAM SCENARIO  one run, with VMGAUGE_FAKE=SCENARIO
#
# The line's own status is logger's, so callers look at the file, not
# the status; what would go to syslog comes out on standard error.

cron_recipe=
cron_recipe_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# The commands of a file's every-minute crontab lines, after the user
# field of a system crontab's, one a line.
cron_command() {
	sed -n 's/^ *\* \* \* \* \* \(nobody \)\{0,1\}//p' "$1" |
	    sed 's/\\e/\\/g'
}

# installed_cron_line BUILD DOC STAGE: the cron line BUILD installs
# under /usr/local, staged in STAGE, once it is known to be every line
# DOC shows too.
installed_cron_line() {
	local build=$1 doc=$2 stage=$3 line shipped
	if ! DESTDIR=$stage cmake --install "$build" --prefix /usr/local >"$stage/log" 2>&1; then
		cat "$stage/log" >&2
		echo "cmake --install $build failed" >&2
		return 1
	fi
	shipped=$stage/usr/local/share/examples/vmgauge/cron.d/vmgauge
	line=$(cron_command "$shipped")
	if [ -z "$line" ] || [ "$(printf '%s\n' "$line" | wc -l)" -ne 1 ]; then
		echo "no one '* * * * * nobody' line in the installed cron.d/vmgauge" >&2
		return 1
	fi
	if [ -z "$(cron_command "$doc")" ] ||
	    cron_command "$doc" | grep -vqxF -- "$line"; then
		echo "a cron line of $doc is not the installed one:" >&2
		cron_command "$doc" | sed 's/^/  /' >&2
		echo "installed:" >&2
		echo "  $line" >&2
		return 1
	fi
	printf '%s\n' "$line"
}

load_cron_recipe() {
	local build=$1 doc=$2 dir=$3 line stage status=0
	stage=$(mktemp -d)
	line=$(installed_cron_line "$build" "$doc" "$stage") || status=1
	rm -rf "$stage"
	[ "$status" -eq 0 ] || return 1
	line=${line//dir=\/var\/tmp\/node_exporter/dir=$dir}
	line=${line//\/usr\/local\/bin\/vmgauge -p/\"\$VMGAUGE\" -p}
	line=${line//| logger -t vmgauge/| \"\$VMGAUGE_LOGGER\" -t vmgauge}
	# shellcheck disable=SC2016 # the line's own $dir, not ours
	case $line in
	*"dir=$dir"*'mktemp "$dir/'*\"\$VMGAUGE\"" -p"*\"\$VMGAUGE_LOGGER\"" -t vmgauge") ;;
	*)
		echo "the installed cron line is not the one the tests know: $line" >&2
		return 1
		;;
	esac
	cron_recipe=$line
}

# As cron runs a job: sh, and nothing of the caller's environment but
# what cron itself sets.
run_cron_recipe() {
	env -i SHELL=/bin/sh PATH=/usr/bin:/bin HOME=/ LOGNAME="$(id -un)" \
	    VMGAUGE="$1" VMGAUGE_FAKE="$2" VMGAUGE_LOGGER="$cron_recipe_dir/tests/consumers/logger_stand_in" \
	    /bin/sh -c "$cron_recipe"
}
