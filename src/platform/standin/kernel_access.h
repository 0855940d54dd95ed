/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * Our own declarations of the FreeBSD kernel interfaces the swap sampler
 * reads, for systems that do not have them.  The names, the signatures
 * and the layout of struct kvm_swap follow the FreeBSD manual pages, so
 * the sampler compiles unchanged against these or against <kvm.h> and
 * <sys/sysctl.h>.  They are implemented by the Linux stand-in and by the
 * scripted double in the tests.
 */
#ifndef VMGAUGE_KERNEL_ACCESS_H
#define VMGAUGE_KERNEL_ACCESS_H

#include <cstddef>

#include <fcntl.h>

extern "C" {

typedef struct kvm_handle kvm_t;

struct kvm_swap {
	char	ksw_devname[32];
	unsigned int ksw_used;		/* pages in use */
	unsigned int ksw_total;		/* pages configured */
	int	ksw_flags;
	int	ksw_reserved1;
	int	ksw_reserved2;
};

kvm_t	*kvm_open(const char *execfile, const char *corefile,
	    const char *swapfile, int flags, const char *errstr);
int	 kvm_getswapinfo(kvm_t *kd, struct kvm_swap *swap_ary, int swap_max,
	    int flags);
int	 sysctlbyname(const char *name, void *oldp, size_t *oldlenp,
	    const void *newp, size_t newlen);

}

#endif
