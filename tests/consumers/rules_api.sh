# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# The shipped alerting rules' states as the engine that evaluates them
# says, through its rules API: Prometheus's /api/v1/rules, or vmalert's,
# which answers in the same form.  A claim about an alert is read from
# the rule's state at an evaluation the engine made after the moment
# that matters, so a dead engine, a rules file that was not loaded or a
# misspelt alert answers nothing, and fails the claim.  Sourced by bash
# scripts that have sourced servers.sh, after setting rules_port to the
# engine's loopback port:
#
#   rule_field NAME JQ           JQ applied to the alerting rule NAME of
#                                the group "vmgauge"; fails when the
#                                engine does not answer or has no such
#                                rule
#   in_state NAME STATE [SINCE]  NAME was in STATE ("inactive", "pending"
#                                or "firing") at its last evaluation,
#                                which came after SINCE
#   active_at NAME               when the engine first found NAME's
#                                condition true
#   now, epoch DATE, later A B   the moments, in seconds since the epoch
#                                (A after B)

rules_port=${rules_port:-}

rule_field() {
	http_get "$rules_port" /api/v1/rules | jq -er --arg n "$1" '
	    select(.status == "success") | .data.groups[] |
	    select(.name == "vmgauge") | .rules[] |
	    select(.type == "alerting" and .name == $n) | '"$2"
}

epoch() {
	date -d "$1" +%s.%N
}

now() {
	date +%s.%N
}

later() {
	awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'
}

in_state() {
	local got
	got=$(rule_field "$1" '"\(.state) \(.lastEvaluation)"') || return 1
	[ "${got%% *}" = "$2" ] && later "$(epoch "${got#* }")" "${3:-0}"
}

active_at() {
	epoch "$(rule_field "$1" '.alerts[0].activeAt')"
}
