/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The only unit that talks to the kernel.  The build puts either the
 * base system's kernel_access.h or our stand-in declarations on the
 * include path.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kernel_access.h"
#include "swap_sampler.h"

static const char swap_maxpages[] = "vm.swap_maxpages";

/* Opened once; the end of the process releases it. */
static kvm_t *kd;

struct sampling_outcome
read_swap_sample(void)
{
	struct sampling_outcome outcome = {};
	/*
	 * Cleared so that a library that reports success without filling
	 * the record gives the zero-swap message, not stack garbage.
	 */
	struct kvm_swap swap = {};
	uint64_t ceiling = 0;
	size_t len;
	int error, n;

	/* kvm_open writes its own diagnostic under the prefix. */
	kd = kvm_open(nullptr, "/dev/null", nullptr, O_RDONLY, "kvm_open");
	if (kd == nullptr) {
		outcome.status = -1;
		return outcome;
	}

	len = sizeof(ceiling);
	if (sysctlbyname(swap_maxpages, &ceiling, &len, nullptr, 0) == -1) {
		error = errno;
		(void)fprintf(stderr, "top: sysctl(%s...) failed: %s\n",
		    swap_maxpages, strerror(error));
		outcome.status = 1;
		return outcome;
	}
	if (len != sizeof(ceiling)) {
		(void)fprintf(stderr, "top: sysctl(%s...) expected %lu, got %lu\n",
		    swap_maxpages, (unsigned long)sizeof(ceiling),
		    (unsigned long)len);
		outcome.status = 1;
		return outcome;
	}

	/* Any non-negative count is accepted; the one record is the total. */
	n = kvm_getswapinfo(kd, &swap, 1, 0);
	if (n < 0) {
		(void)fprintf(stderr, "Sorry, kvm_getswapinfo returned %d\n", n);
		outcome.status = 1;
		return outcome;
	}
	if (swap.ksw_total == 0) {
		(void)fputs("Sorry, kvm_getswapinfo said there is 0 swap available\n",
		    stderr);
		outcome.status = 1;
		return outcome;
	}

	outcome.sample.used = swap.ksw_used;
	outcome.sample.total = swap.ksw_total;
	outcome.sample.ceiling = ceiling;
	return outcome;
}

/*
 * used * 100 / min(total, ceiling), truncated, not clamped at 100.
 * The quotient is saturated to the int32_t range (and 0 of nothing is
 * 0) so that a zero ceiling or a huge ratio still gives a defined
 * answer instead of an undefined conversion.
 */
int32_t
swap_usage_percent(struct swap_sample sample)
{
	uint64_t denominator;
	double quotient;

	denominator = sample.ceiling >= sample.total ? sample.total :
	    sample.ceiling;
	if (denominator == 0)
		return sample.used == 0 ? 0 : INT32_MAX;
	quotient = (double)sample.used * 100.0 / (double)denominator;
	if (quotient >= 2147483648.0)
		return INT32_MAX;
	return (int32_t)quotient;
}
