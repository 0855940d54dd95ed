/* SPDX-License-Identifier: BSD-2-Clause */
#include "oracle.h"

#include <cerrno>

#include <sys/types.h>
#include <sys/sysctl.h>
#include <vm/vm_param.h>

long
swap_dmmax(void)
{
	int dmmax;
	size_t len;

	len = sizeof(dmmax);
	if (sysctlbyname("vm.dmmax", &dmmax, &len, nullptr, 0) == -1 ||
	    len != sizeof(dmmax))
		return 0;
	return dmmax;
}

// readable turns true only once the walk has reached the end of the list; after an earlier return
// the sums may be partial.
struct swap_state
read_swap_state(void)
{
	struct swap_state s = {};
	struct xswdev xsw;
	u_long ceiling;
	size_t miblen, len;
	int mib[CTL_MAXNAME];
	long dmmax;

	len = sizeof(ceiling);
	if (sysctlbyname("vm.swap_maxpages", &ceiling, &len, nullptr, 0) == -1 ||
	    len != sizeof(ceiling))
		return s;
	s.ceiling = ceiling;
	dmmax = swap_dmmax();
	// One slot stays free for the area's index, put at mib[miblen] below.
	miblen = CTL_MAXNAME - 1;
	if (sysctlnametomib("vm.swap_info", mib, &miblen) == -1)
		return s;
	for (int n = 0;; n++) {
		mib[miblen] = n;
		len = sizeof(xsw);
		if (sysctl(mib, (u_int)miblen + 1, &xsw, &len, nullptr, 0) == -1) {
			// ENOENT marks the index past the last area, the normal way out.
			if (errno != ENOENT)
				return s;
			break;
		}
		if (len != sizeof(xsw) || xsw.xsw_version != XSWDEV_VERSION)
			return s;
		s.areas++;
		s.used += (uint64_t)xsw.xsw_used;
		// An area no larger than dmmax adds nothing, so no negative difference reaches the
		// unsigned sum.
		if (xsw.xsw_nblks > dmmax)
			s.pages += (uint64_t)(xsw.xsw_nblks - dmmax);
	}
	s.readable = true;
	return s;
}

static int
over(uint64_t used, uint64_t pages)
{
	if (pages == 0)
		return -1;
	return (int)(used * 100 / pages);
}

int
expected_figure(const struct swap_state *s)
{
	if (s->pages == 0)
		return -1;
	// The smaller bound divides: 25 used of 400 pages under a ceiling of 100 gives 25, not 6.
	return over(s->used, s->ceiling < s->pages ? s->ceiling : s->pages);
}

int
figure_by_total(const struct swap_state *s)
{
	return over(s->used, s->pages);
}
