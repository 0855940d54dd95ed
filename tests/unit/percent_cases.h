/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The percentages vmgauge must give, one table for both the rule
 * called directly and the whole program run over the scripted kernel.
 */
#ifndef VMGAUGE_PERCENT_CASES_H
#define VMGAUGE_PERCENT_CASES_H

#include <cstdint>

struct percent_case {
	uint32_t used;
	uint32_t total;
	uint64_t ceiling;
	int32_t	percent;
};

inline constexpr percent_case percent_cases[] = {
	{1, 3, UINT64_MAX, 33},
	{2, 3, UINT64_MAX, 66},		/* truncated, not rounded to 67 */
	{2, 3, 3, 66},
	{199, 200, UINT64_MAX, 99},
	{199, 200, 1000, 99},
	{0, 200, UINT64_MAX, 0},
	{0, 200, 200, 0},
	{200, 200, UINT64_MAX, 100},
	/* the ceiling limits the denominator */
	{25, 400, 100, 25},
	{60, 80, 50, 120},
	{25, 100, 100, 25},
	{25, 100, 101, 25},
	{25, 100, 99, 25},
	{26, 100, 99, 26},
	{1, UINT32_MAX, 1ULL << 32, 0},
	{UINT32_MAX, UINT32_MAX, UINT64_MAX, 100},
	{UINT32_MAX, UINT32_MAX, 1ULL << 32, 100},
	{21474836, 1, UINT64_MAX, 2147483600},
	{21474836, 1, 1, 2147483600},
	/* no defined quotient: saturated, 0 of nothing is 0 */
	{21474837, 1, UINT64_MAX, INT32_MAX},
	{21474837, 1, 1, INT32_MAX},
	/* the quotient exactly 2^31, and the step below it */
	{536870912, 25, UINT64_MAX, INT32_MAX},
	{536870911, 25, UINT64_MAX, 2147483644},
	{UINT32_MAX, 1, UINT64_MAX, INT32_MAX},
	{5, 10, 0, INT32_MAX},
	{0, 10, 0, 0},
	/* no swap at all: the program stops before, the rule gives 0 */
	{0, 0, 0, 0},
};

#endif
