# SPDX-License-Identifier: BSD-2-Clause
# When the shipped rules' SwapUsableFillingUp and SwapUsableExhausted
# must first fire over a series of readings, worked out by the test
# itself from the readings, so that a rise in jumps is judged by what
# the rules say of it and not by a lead it never promised.
#
#   awk -v step=MINUTES -f forecast_oracle.awk READINGS
#
# READINGS: "INDEX FIGURE" a line, whole figures, one every STEP minutes
# from 0, as real_rise hands them to promtool (interval and
# evaluation_interval both STEP, which must be 5: the trend group's).
# Prints, for each alert, "ALERT EARLIEST LATEST": the minutes of its
# first firing evaluation, or "never".  The two differ only where some
# comparison is an exact tie, which promtool's floating point may take
# either way; the first firing with every tie taken as true is the
# earliest, with every tie false the latest.
#
# The windows are promtool's (Prometheus 2), closed at both ends, over
# samples that fall on the evaluations:
# - the figure at an evaluation is the reading there; one step after
#   the last, still the last, whose 5 minutes of lookback include it;
# - the 5-minute record is the mean of the readings at the evaluation
#   and a step before (the first alone at 0), and the alert reads it at
#   the same evaluation, the group having just written it;
# - deriv over 6h30s reads the last 73 records, over 30m30s the last 7,
#   and gives nothing over one.
# The sums are kept in whole numbers (twice each record, minutes in
# steps), so every comparison is exact.
{ y[n++] = $2 }

# slope(K, LEN): the least-squares slope of twice the record over the
# records K-LEN+1..K (as many as there are), as sn/sd, with sd > 0 when
# there are two or more; sconst is 1 when they are all the same value,
# whose slope is exactly 0.
function slope(k, len,   j, m, sx, sr, sxr, sxx, first) {
	m = 0; sx = 0; sr = 0; sxr = 0; sxx = 0; sconst = 1
	for (j = (k - len + 1 < 0 ? 0 : k - len + 1); j <= k; j++) {
		m++; sx += j; sr += r[j]; sxr += j * r[j]; sxx += j * j
		if (m == 1) first = r[j]; else if (r[j] != first) sconst = 0
	}
	sn = m * sxr - sx * sr
	sd = m * sxx - sx * sx
	return m
}

# cond(K): 1 where the alert's condition holds at evaluation K, 0 where
# it does not, 2 where it turns on a tie.
function cond(k,   lhs, rhs, a, b) {
	if (f[k] < 50)
		return 0
	if (slope(k, 73) < 2)
		return 0
	lhs = r[k] * sd + 48 * sn
	rhs = 200 * sd
	a = lhs > rhs ? 1 : (lhs == rhs ? 2 : 0)
	if (a == 0)
		return 0
	if (slope(k, 7) < 2 || sconst || sn < 0)
		return 0
	b = sn > 0 ? 1 : 2
	return (a == 2 || b == 2) ? 2 : 1
}

# first(C, FOR, TIE): the minutes of the first evaluation at which an
# alert whose condition is C[] has held FOR evaluations on end (ties
# taken as TIE), or "never".
function first(c, hold, tie,   k, since, t) {
	since = -1
	for (k = 0; k <= last; k++) {
		t = c[k] == 2 ? tie : c[k]
		if (!t) {
			since = -1
			continue
		}
		if (since < 0)
			since = k
		if (k - since >= hold)
			return k * step
	}
	return "never"
}

END {
	if (step != 5) {
		print "forecast_oracle: the step must be the trend group's 5 minutes" >"/dev/stderr"
		exit 2
	}
	last = n
	for (k = 0; k <= last; k++) {
		f[k] = k < n ? y[k] : y[n - 1]
		if (k == 0)
			r[k] = 2 * y[0]
		else if (k < n)
			r[k] = y[k - 1] + y[k]
		else
			r[k] = 2 * y[n - 1]
	}
	for (k = 0; k <= last; k++) {
		fill[k] = cond(k)
		exhaust[k] = f[k] >= 98
	}
	# for: 1h and 5m, in steps of 5 minutes.
	print "SwapUsableFillingUp", first(fill, 12, 1), first(fill, 12, 0)
	print "SwapUsableExhausted", first(exhaust, 1, 1), first(exhaust, 1, 0)
}
