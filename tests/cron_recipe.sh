# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# The README's cron recipe for the textfile collector, run by the tests
# as it is written there, but pointed at a directory of the test's own
# and at a program of its choosing.  Sourced by bash scripts:
#
#   . "$(dirname "$0")/cron_recipe.sh"
#   load_cron_recipe README DIR     fails, saying why, if the README's
#                                   line is not the one known here
#   run_cron_recipe PROGRAM SCENARIO  one run, with VMGAUGE_FAKE=SCENARIO
#
# The line's own status is rm's when the program fails, so callers look
# at the file, not the status.

cron_recipe=

load_cron_recipe() {
	local readme=$1 dir=$2 line
	line=$(sed -n 's/^ *\* \* \* \* \* //p' "$readme" | head -n 1)
	if [ -z "$line" ]; then
		echo "no cron line in $readme" >&2
		return 1
	fi
	line=${line//dir=\/var\/tmp\/node_exporter/dir=$dir}
	line=${line//vmgauge -p/\"\$VMGAUGE\" -p}
	case $line in
	*"dir=$dir"*\"\$VMGAUGE\"" -p"*) ;;
	*)
		echo "the README's cron line is not the one the tests know: $line" >&2
		return 1
		;;
	esac
	cron_recipe=$line
}

run_cron_recipe() {
	VMGAUGE=$1 VMGAUGE_FAKE=$2 sh -c "$cron_recipe"
}
