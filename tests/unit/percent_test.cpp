/* SPDX-License-Identifier: BSD-2-Clause */
/* The percentage rule, called directly. */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "percent_cases.h"
#include "reference.h"
#include "swap_sampler.h"

namespace {

TEST(SwapUsagePercent, Table)
{
	for (const percent_case &c : percent_cases) {
		swap_sample s{c.used, c.total, c.ceiling};
		EXPECT_EQ(swap_usage_percent(s), c.percent)
		    << c.used << " of " << c.total << ", ceiling " << c.ceiling;
	}
}

}

namespace {

/* Mostly anywhere in the range, often at the places where rules meet. */
uint32_t
pick32(uint64_t &state)
{
	// A single draw picks both the case and the value. The case uses the lowest three bits, so the
	// values are taken from higher ones to keep the two independent.
	uint64_t r = splitmix64(state);
	switch (r % 8) {
	case 0:
		return static_cast<uint32_t>(r >> 40) % 4;
	case 1:
		return UINT32_MAX - static_cast<uint32_t>(r >> 40) % 4;
	case 2:
		// A power of two from 2^0 to 2^31, moved by -1, 0 or +1; the smallest result is 1 + 0 - 1
		// = 0.
		return (1U << (r >> 59)) + static_cast<uint32_t>(r >> 32) % 3 - 1;
	case 3:
		return static_cast<uint32_t>(r >> 40) % 1000;
	default:
		return static_cast<uint32_t>(r >> 16);
	}
}

uint64_t
pick_ceiling(uint64_t &state, uint32_t total)
{
	uint64_t r = splitmix64(state);
	switch (r % 8) {
	case 0:
		return UINT64_MAX - (r >> 62);
	case 1:
		// The offset runs from -1 to 2. For a total of 0 the lowest wraps to UINT64_MAX, which is
		// a valid ceiling.
		return total + (r >> 62) - 1;	/* just below, at, above */
	case 2:
		return (r >> 40) % 4;
	case 3:
		return 1ULL << (r >> 58);
	case 4:
		// Spreads the ceiling over 0 to twice the total; the + 1 also keeps the modulus from being
		// 0.
		return splitmix64(state) % (2ULL * total + 1);
	default:
		return splitmix64(state);
	}
}

// The three picks advance one shared state, so their order is part of what a seed means. Base 0
// lets the seed be given in decimal or hexadecimal, and the first mismatch stops the sweep with
// the seed and point needed to repeat it.
TEST(SwapUsagePercent, SweepMatchesIntegerQuotient)
{
	const char *env = getenv("VMGAUGE_SWEEP_SEED");
	uint64_t seed = env != nullptr ? strtoull(env, nullptr, 0) :
	    0x73776570ULL;
	uint64_t state = seed;
	const unsigned long points = 2000000;
	unsigned long saturated = 0;

	for (unsigned long i = 0; i < points; i++) {
		uint32_t used = pick32(state);
		uint32_t total = pick32(state);
		uint64_t ceiling = pick_ceiling(state, total);
		int32_t want = exact_percent(used, total, ceiling);
		if (want == INT32_MAX)
			saturated++;
		swap_sample s{used, total, ceiling};
		ASSERT_EQ(swap_usage_percent(s), want)
		    << "VMGAUGE_SWEEP_SEED=" << seed << ", point " << i << ": "
		    << used << " of " << total << ", ceiling " << ceiling;
	}
	printf("%lu points, %lu saturated, seed %llu\n", points, saturated,
	    static_cast<unsigned long long>(seed));
}

/* Every quotient near an integer: where rounding would show first. */
TEST(SwapUsagePercent, NeverRoundsUpToTheNextInteger)
{
	const uint32_t denominators[] = {3, 7, 99, 101, 65537, 1000003,
	    2147483647U, 4294967291U, UINT32_MAX};
	for (uint32_t d : denominators)
		for (uint64_t k : {1ULL, 2ULL, 99ULL, 100ULL, 101ULL, 12345ULL}) {
			uint64_t scaled = k * d;	/* used * 100 == scaled */
			// Skips quotients that no 32-bit used can reach: with d at UINT32_MAX, k = 100 still
			// fits and 101 does not.
			if (scaled / 100 > UINT32_MAX)
				continue;
			// Steps across the integer k. For d = 101 and k = 100, used runs over 100, 101 and
			// 102, and the results must be 99, 100 and 100.
			for (uint64_t used = scaled / 100 - 1;
			    used <= scaled / 100 + 1 && used <= UINT32_MAX; used++) {
				swap_sample s{static_cast<uint32_t>(used), d, UINT64_MAX};
				EXPECT_EQ(swap_usage_percent(s),
				    exact_percent(s.used, d, UINT64_MAX))
				    << used << " of " << d;
			}
		}
}

}
