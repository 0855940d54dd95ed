# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# The cron recipe for the textfile collector, as installed from
# contrib/cron/vmgauge.in and shown in docs/node-exporter.md, with the
# textfile script it runs (contrib/cron/textfile.in), run by the tests
# as cron would run it: in cron's minimal environment, but pointed at a
# directory of the test's own, at a program of its choosing (in a copy
# of the installed script beside that directory), and at
# logger_stand_in for logger.  Sourced by bash scripts:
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
cron_recipe_script=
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
	shipped=$stage/usr/local/share/vmgauge/cron.d/vmgauge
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

# The installed textfile script in STAGE, copied to COPY with the tool
# it names by its installed path made "$VMGAUGE"; fails unless it names
# it exactly once.
textfile_copy() {
	local stage=$1 copy=$2 script
	script=$stage/usr/local/libexec/vmgauge/textfile
	if [ "$(grep -c '^[[:space:]]*/usr/local/bin/vmgauge -p$' "$script" 2>/dev/null)" != 1 ]; then
		echo "the installed textfile script does not run /usr/local/bin/vmgauge -p once" >&2
		return 1
	fi
	# shellcheck disable=SC2016 # the copy's own variable
	sed 's|^\([[:space:]]*\)/usr/local/bin/vmgauge -p$|\1"$VMGAUGE" -p|' "$script" >"$copy" &&
	    chmod 755 "$copy"
}

load_cron_recipe() {
	local build=$1 doc=$2 dir=$3 line stage status=0
	stage=$(mktemp -d)
	cron_recipe_script=$(mktemp "$(dirname "$dir")/textfile.XXXXXX") || status=1
	line=$(installed_cron_line "$build" "$doc" "$stage") || status=1
	[ "$status" -ne 0 ] || textfile_copy "$stage" "$cron_recipe_script" || status=1
	rm -rf "$stage"
	[ "$status" -eq 0 ] || return 1
	if [ "$line" != "/usr/local/libexec/vmgauge/textfile /var/tmp/node_exporter 2>&1 | logger -t vmgauge" ]; then
		echo "the installed cron line is not the one the tests know: $line" >&2
		return 1
	fi
	line=${line//\/usr\/local\/libexec\/vmgauge\/textfile \/var\/tmp\/node_exporter/\"\$VMGAUGE_TEXTFILE\" \'$dir\'}
	line=${line//| logger -t vmgauge/| \"\$VMGAUGE_LOGGER\" -t vmgauge}
	cron_recipe=$line
}

# As cron runs a job: sh, and nothing of the caller's environment but
# what cron itself sets.
run_cron_recipe() {
	env -i SHELL=/bin/sh PATH=/usr/bin:/bin HOME=/ LOGNAME="$(id -un)" \
	    VMGAUGE="$1" VMGAUGE_FAKE="$2" VMGAUGE_TEXTFILE="$cron_recipe_script" \
	    VMGAUGE_LOGGER="$cron_recipe_dir/tests/consumers/logger_stand_in" \
	    /bin/sh -c "$cron_recipe"
}
