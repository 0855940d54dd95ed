/* SPDX-License-Identifier: BSD-2-Clause */
/* What the tests hold vmgauge to, computed another way. */
#ifndef VMGAUGE_REFERENCE_H
#define VMGAUGE_REFERENCE_H

#include <cstdint>

/*
 * The usage percentage in exact integer arithmetic: used * 100 over the
 * smaller of total and ceiling, truncated; INT32_MAX where no int32_t
 * holds the quotient or the denominator is 0 (and 0 of nothing is 0).
 */
inline int32_t
exact_percent(uint32_t used, uint32_t total, uint64_t ceiling)
{
	uint64_t d = ceiling < total ? ceiling : total;
	if (d == 0)
		return used == 0 ? 0 : INT32_MAX;
	uint64_t q = used * 100ULL / d;
	return q > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX :
	    static_cast<int32_t>(q);
}

/* splitmix64: small, seedable, the same sequence on every machine. */
inline uint64_t
splitmix64(uint64_t &state)
{
	uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
	z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
	z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
	return z ^ (z >> 31);
}

#endif
