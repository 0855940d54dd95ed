/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * swap_filler MIB: write MIB mebibytes of anonymous memory, say
 * "filled" on standard output, and wait to be killed.  Run inside a
 * memory cgroup with a smaller limit, it leaves the excess in swap for
 * as long as it lives.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int
main(int argc, char *argv[])
{
	unsigned long mib;
	size_t len, i;
	char *end;
	unsigned char *p;

	if (argc != 2 || (mib = strtoul(argv[1], &end, 10)) == 0 ||
	    *end != '\0' || mib > 4096) {
		(void)fputs("usage: swap_filler MIB (1 to 4096)\n", stderr);
		return 2;
	}
	len = (size_t)mib << 20;
	p = static_cast<unsigned char *>(malloc(len));
	if (p == nullptr) {
		perror("swap_filler: malloc");
		return 1;
	}
	/* Not zeros: every page must be written out to be let go. */
	for (i = 0; i < len; i++)
		p[i] = (unsigned char)(i * 131 + i / 4096 + 1);
	if (printf("filled\n") < 0 || fflush(stdout) == EOF) {
		perror("swap_filler: standard output");
		return 1;
	}
	for (;;)
		(void)pause();
}
