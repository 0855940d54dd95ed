# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# The cron recipe for the textfile collector, as shipped in
# contrib/cron/vmgauge and shown in the README and the manual, run by
# the tests as cron would run it: in cron's minimal environment, but
# pointed at a directory of the test's own and at a program of its
# choosing.  Sourced by bash scripts:
#
#   . "$(dirname "$0")/cron_recipe.sh"
#   load_cron_recipe README DIR     fails, saying why, if the shipped
#                                   line, the README's and the manual's
#                                   differ, or are not the one known here
#   run_cron_recipe PROGRAM SCENARIO  one run, with VMGAUGE_FAKE=SCENARIO
#
# The line's own status is rm's when the program fails, so callers look
# at the file, not the status.

cron_recipe=
cron_recipe_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# The commands of a file's every-minute crontab lines, after the user
# field of a system crontab's, one a line.
cron_command() {
	sed -n 's/^ *\* \* \* \* \* \(nobody \)\{0,1\}//p' "$1" |
	    sed 's/\\e/\\/g'
}

load_cron_recipe() {
	local readme=$1 dir=$2 line doc
	line=$(cron_command "$cron_recipe_dir/contrib/cron/vmgauge")
	if [ -z "$line" ] || [ "$(printf '%s\n' "$line" | wc -l)" -ne 1 ]; then
		echo "no one '* * * * * nobody' line in contrib/cron/vmgauge" >&2
		return 1
	fi
	for doc in "$readme" "$cron_recipe_dir/man/vmgauge.1"; do
		if [ -z "$(cron_command "$doc")" ] ||
		    cron_command "$doc" | grep -vqxF -- "$line"; then
			echo "a cron line of $doc is not the shipped one:" >&2
			cron_command "$doc" | sed 's/^/  /' >&2
			echo "shipped:" >&2
			echo "  $line" >&2
			return 1
		fi
	done
	line=${line//dir=\/var\/tmp\/node_exporter/dir=$dir}
	line=${line//\/usr\/local\/bin\/vmgauge -p/\"\$VMGAUGE\" -p}
	# shellcheck disable=SC2016 # the line's own $dir, not ours
	case $line in
	*"dir=$dir"*'mktemp "$dir/'*\"\$VMGAUGE\"" -p"*) ;;
	*)
		echo "the shipped cron line is not the one the tests know: $line" >&2
		return 1
		;;
	esac
	cron_recipe=$line
}

# As cron runs a job: sh, and nothing of the caller's environment but
# what cron itself sets.
run_cron_recipe() {
	env -i SHELL=/bin/sh PATH=/usr/bin:/bin HOME=/ LOGNAME="$(id -un)" \
	    VMGAUGE="$1" VMGAUGE_FAKE="$2" /bin/sh -c "$cron_recipe"
}
