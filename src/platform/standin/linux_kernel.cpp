/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The kernel interfaces the swap sampler uses, answered from the
 * running Linux kernel, so that vmgauge reports real figures here too.
 */
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include <sys/sysinfo.h>
#include <unistd.h>

#include "diagnostic_line.h"
#include "kernel_access.h"
#include "sysctl_reply.h"

struct kvm_handle {
	int	fd;
	const char *errstr;	/* libkvm reports later failures under it too */
};

static struct kvm_handle live_kernel;

/*
 * Like the live-kernel mode of libkvm: the memory file is opened and
 * held, and a failure is reported under the caller's prefix in one
 * write.
 */
kvm_t *
kvm_open(const char *execfile, const char *corefile, const char *swapfile,
    int flags, const char *errstr)
{
	const char *memory = corefile != nullptr ? corefile : "/dev/null";
	int fd;

	(void)execfile;
	(void)swapfile;
	fd = open(memory, flags | O_CLOEXEC);
	if (fd == -1) {
		if (errstr != nullptr)
			write_diagnostic_line(errstr, memory, strerror(errno));
		return nullptr;
	}
	live_kernel.fd = fd;
	live_kernel.errstr = errstr;
	return &live_kernel;
}

/* Bytes to pages, saturated at what a 32-bit page count can hold. */
static unsigned int
to_pages(unsigned long units, unsigned int unit_size, unsigned long page)
{
	unsigned long pages;

	if (unit_size != 0 && units > ULONG_MAX / unit_size)
		return UINT_MAX;
	pages = units * unit_size / page;
	return pages > UINT_MAX ? UINT_MAX : (unsigned int)pages;
}

/*
 * Linux gives only the totals, which is the one record the sampler
 * asks for.  Returns the number of swap areas known to be there: 1 or
 * 0, as Linux does not count them in sysinfo.  A failure is said under
 * kvm_open's prefix, as libkvm says its own.
 */
int
kvm_getswapinfo(kvm_t *kd, struct kvm_swap *swap_ary, int swap_max,
    int flags)
{
	struct sysinfo info;
	long page;

	(void)flags;
	if (kd == nullptr)
		return -1;
	if (sysinfo(&info) == -1) {
		if (kd->errstr != nullptr)
			write_diagnostic_line(kd->errstr, "sysinfo", strerror(errno));
		return -1;
	}
	page = sysconf(_SC_PAGESIZE);
	if (page <= 0)
		return -1;
	if (swap_max >= 1) {
		(void)memset(swap_ary, 0, sizeof(*swap_ary));
		(void)strcpy(swap_ary->ksw_devname, "total");
		swap_ary->ksw_total = to_pages(info.totalswap, info.mem_unit,
		    (unsigned long)page);
		swap_ary->ksw_used = to_pages(info.totalswap - info.freeswap,
		    info.mem_unit, (unsigned long)page);
	}
	return info.totalswap != 0 ? 1 : 0;
}

/*
 * Linux publishes no swap ceiling.  The largest 64-bit count is at
 * least any configured total, so the ceiling never limits the figure.
 */
static const uint64_t no_swap_ceiling = UINT64_MAX;

int
sysctlbyname(const char *name, void *oldp, size_t *oldlenp, const void *newp,
    size_t newlen)
{
	if (name == nullptr || strcmp(name, "vm.swap_maxpages") != 0) {
		errno = ENOENT;
		return -1;
	}
	return sysctl_reply(&no_swap_ceiling, sizeof(no_swap_ceiling), oldp,
	    oldlenp, newp, newlen);
}
