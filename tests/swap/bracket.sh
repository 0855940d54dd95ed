# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# A run held to the machine's swap as it was while it ran: /proc/swaps'
# figure (proc_swaps_figure) read right before and right after a
# command, and the command's figure within a point of the range those
# two readings give.  The machine's swap is the whole machine's, and may
# move between commands.  Sourced by bash scripts:
#
#   . "$(dirname "$0")/bracket.sh"
#   bracket COMMAND...    the command's standard output into got, its
#                         status into status, the readings into before
#                         and after
#   within_bracket WHO N  N is a figure within a point of them; says
#                         "WHO said N" and all three on standard error
#                         when it is not

bracket_figure=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/proc_swaps_figure

# shellcheck disable=SC2034 # the caller's variables
bracket() {
	before=$("$bracket_figure")
	status=0
	got=$("$@") || status=$?
	after=$("$bracket_figure")
}

within_bracket() {
	local who=$1 n=$2 lo=$before hi=$after
	[ "$lo" -le "$hi" ] || { lo=$after; hi=$before; }
	if [[ $n =~ ^[0-9]+$ ]] && [ "$n" -ge $((lo - 1)) ] && [ "$n" -le $((hi + 1)) ]; then
		return 0
	fi
	echo "$who said $n, not within a point of /proc/swaps' $before right before it and $after right after" >&2
	return 1
}
