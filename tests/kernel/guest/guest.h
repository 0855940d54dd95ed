/* SPDX-License-Identifier: BSD-2-Clause */
/* What the guest's init runs: the tool's cases, the scripts', or the benchmark. */
#ifndef GUEST_GUEST_H
#define GUEST_GUEST_H

/* The swap areas the host attaches, in order. */
extern const char *const swap_areas[2];

/* Where the root has the tool, and a tree that has all but /dev. */
extern const char tool_path[];
extern const char no_dev_root[];

void	run_cases(void);
void	run_scripts(void);
void	run_bench(unsigned runs);

/* swapon(2) of swap_areas[n], said on the console. */
bool	attach_swap(int n);

/* A word of the kernel environment (the host's -append), or def; in buf. */
const char	*kernel_env(const char *name, char *buf, int size, const char *def);

#endif
