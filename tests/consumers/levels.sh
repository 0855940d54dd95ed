# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# The one pair of levels every shipped file with levels keeps: a warning
# at a figure of 90 and a critical at 98, each written in its own
# system's convention (Nagios ranges and Munin levels alert above their
# number, so they hold 89 and 97).  The figures either side of each
# level are where an off-by-one or a stale number shows:
#
#   figure  state
#   89      ok         nothing warns
#   90      warning    everything warns
#   97      warning    nothing is critical
#   98      critical   everything is critical
#
# Sourced by the tests that judge a consumer's levels through the
# consumer's own program (levels, and the daemon tests):
#
#   level_warning, level_critical the pair: 90 and 98
#   hold_levels CONSUMER JUDGE    JUDGE FIGURE sets state to CONSUMER's
#                                 state at FIGURE (ok, warning or
#                                 critical), in the caller's shell; each
#                                 figure of the table must give its
#                                 state, or the caller's fail is called
#   nagios_state STATUS           sets state from a plugin's exit status
#
# Every test that calls hold_levels is a row of docs/levels.md's table,
# and the levels test holds the two to each other.

# The pair, and the table made from it: the figures either side of each
# level, so that no row can drift from the pair it stands for.
level_warning=90
level_critical=98
level_table="$((level_warning - 1)) ok
$level_warning warning
$((level_critical - 1)) warning
$level_critical critical"

hold_levels() {
	local consumer=$1 judge=$2 figure want
	while read -r figure want; do
		state=
		"$judge" "$figure"
		[ "$state" = "$want" ] ||
		    fail "$consumer: at a figure of $figure the state is '$state', not '$want' (warning at 90, critical at 98)"
		echo "ok: levels: $consumer at $figure: $state"
	done <<<"$level_table"
}

nagios_state() {
	case $1 in
	0) state=ok ;;
	1) state=warning ;;
	2) state=critical ;;
	*) state="unknown (status $1)" ;;
	esac
}
