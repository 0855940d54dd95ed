/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * One reading of the kernel's swap figures, and the usage percentage
 * computed from it.
 */
#ifndef VMGAUGE_SWAP_SAMPLER_H
#define VMGAUGE_SWAP_SAMPLER_H

#include <cstdint>

/* All three figures are counts of pages; the page size plays no part. */
struct swap_sample {
	uint32_t used;		/* pages in use */
	uint32_t total;		/* pages configured */
	uint64_t ceiling;	/* vm.swap_maxpages */
};

/*
 * status 0: sample holds a reading.  Otherwise the reading failed, its
 * diagnostic is already on standard error, and status is what main
 * returns: -1 when the kernel could not be opened, 1 for the rest.
 */
struct sampling_outcome {
	int status;
	struct swap_sample sample;
};

struct sampling_outcome read_swap_sample(void);
int32_t swap_usage_percent(struct swap_sample sample);

#endif
