# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# The shipped rules' forecast and level alert over a series of readings,
# two ways: as promtool evaluates them, and as the test's own oracle
# (forecast_oracle.awk) works out from the rules' own words when they
# must fire.  Sourced by bash scripts that have tests/steps.sh:
#
#   forecast_judged READINGS WORK    each alert's first firing, promtool's
#                                    and the oracle's, checked to agree;
#                                    "ALERT MINUTES" a line ("never" for
#                                    one that never fires), or a failure
#                                    naming both
#
# READINGS: "INDEX FIGURE" a line.  Each reading stands for
# forecast_step minutes, the trend group's interval, so that promtool's
# samples fall on its evaluations.

forecast_step=5
forecast_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
forecast_rules=$(cd "$forecast_dir/../.." && pwd)/contrib/prometheus/vmgauge.rules.yml
forecast_alerts="SwapUsableFillingUp SwapUsableExhausted"

# forecast_promtool READINGS WORK: for each alert, the first evaluation
# (minutes into the series) at which promtool has it firing.  Each is
# asserted quiet at every evaluation, so promtool names every time it
# is not.
forecast_promtool() {
	local readings=$1 work=$2 t last alert
	last=$(($(wc -l <"$readings") * forecast_step))
	{
		echo "rule_files:"
		echo "  - $forecast_rules"
		echo "evaluation_interval: ${forecast_step}m"
		echo "tests:"
		echo "  - interval: ${forecast_step}m"
		echo "    input_series:"
		echo "      - series: 'freebsd_swap_usage_percent{instance=\"real:9100\", job=\"node\"}'"
		echo "        values: '$(awk '{ print $2 }' "$readings" | paste -sd ' ' -)'"
		echo "    alert_rule_test:"
		for ((t = 0; t <= last; t += forecast_step)); do
			for alert in $forecast_alerts; do
				echo "      - {eval_time: ${t}m, alertname: $alert, exp_alerts: []}"
			done
		done
	} >"$work/forecast.test.yml"
	promtool test rules "$work/forecast.test.yml" >"$work/promtool.out" 2>&1
	grep -q 'alertname:' "$work/promtool.out" || grep -q SUCCESS "$work/promtool.out" ||
	    fail "promtool could not evaluate the rules: $(head -n 5 "$work/promtool.out")"
	for alert in $forecast_alerts; do
		sed -n "s/^ *alertname: $alert, time: \([^,]*\),.*/\1/p" "$work/promtool.out" |
		    awk -v a="$alert" '{ h = 0; m = 0
			if (match($0, /[0-9]+h/)) h = substr($0, RSTART, RLENGTH - 1)
			if (match($0, /[0-9]+m/)) m = substr($0, RSTART, RLENGTH - 1)
			t = h * 60 + m; if (first == "" || t < first) first = t }
		    END { print a, (first == "" ? "never" : first) }'
	done
}

# forecast_within SEEN EARLIEST LATEST: the minutes SEEN lie from
# EARLIEST to LATEST, "never" being later than any.
forecast_within() {
	awk -v s="$1" -v e="$2" -v l="$3" '
	    function at(x) { return x == "never" ? 1e18 : x + 0 }
	    BEGIN { exit !(at(s) >= at(e) && at(s) <= at(l)) }'
}

forecast_judged() {
	local readings=$1 work=$2 alert seen earliest latest
	forecast_promtool "$readings" "$work" >"$work/promtool.fired"
	awk -v step="$forecast_step" -f "$forecast_dir/forecast_oracle.awk" "$readings" >"$work/oracle.fired" ||
	    fail "the oracle could not read $readings"
	for alert in $forecast_alerts; do
		seen=$(sed -n "s/^$alert //p" "$work/promtool.fired")
		read -r earliest latest < <(sed -n "s/^$alert //p" "$work/oracle.fired")
		if ! forecast_within "$seen" "$earliest" "$latest"; then
			if [ "$earliest" = "$latest" ]; then
				fail "promtool has $alert first firing at $seen min where the rules say $earliest min, over: $(awk '{ print $2 }' "$readings" | paste -sd ' ' -)"
			fi
			fail "promtool has $alert first firing at $seen min where the rules say between $earliest and $latest min, over: $(awk '{ print $2 }' "$readings" | paste -sd ' ' -)"
		fi
		echo "$alert $seen"
	done
}
