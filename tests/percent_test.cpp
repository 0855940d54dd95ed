/* The percentage rule, called directly. */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "swap_sampler.h"

namespace {

struct percent_case {
	uint32_t used;
	uint32_t total;
	uint64_t ceiling;
	int32_t	percent;
};

TEST(SwapUsagePercent, Table)
{
	// The smaller of total and ceiling divides, and the result may pass 100: 60 over a ceiling of
	// 50 is 120. 21474836 * 100 still fits int32_t; one more used page does not, and INT32_MAX is
	// expected, as for pages used under a zero ceiling.
	const std::vector<percent_case> cases = {
		{1, 3, UINT64_MAX, 33},
		{2, 3, 3, 66},
		{199, 200, 1000, 99},
		{0, 200, 200, 0},
		{25, 400, 100, 25},
		{60, 80, 50, 120},
		{UINT32_MAX, UINT32_MAX, UINT64_MAX, 100},
		{UINT32_MAX, UINT32_MAX, 1ULL << 32, 100},
		{21474836, 1, 1, 2147483600},
		{21474837, 1, 1, INT32_MAX},
		{UINT32_MAX, 1, UINT64_MAX, INT32_MAX},
		{5, 10, 0, INT32_MAX},
		{0, 10, 0, 0},
		{0, 0, 0, 0},
	};
	for (const percent_case &c : cases) {
		swap_sample s{c.used, c.total, c.ceiling};
		EXPECT_EQ(swap_usage_percent(s), c.percent)
		    << c.used << " of " << c.total << ", ceiling " << c.ceiling;
	}
}

}
