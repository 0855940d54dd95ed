/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * swap_filler MIB [STEP_MIB MILLISECONDS]: write MIB mebibytes of
 * anonymous memory, say "filled" on standard output, and wait to be
 * killed.  Run inside a memory cgroup with a smaller limit, it leaves
 * the excess in swap for as long as it lives.  With a step, it grows by
 * STEP_MIB every MILLISECONDS instead of all at once, so that swap fills
 * steadily, as a leak fills it; after SIGUSR1, by an eighth of that, so
 * that the last of the swap fills slowly enough to be watched.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>

#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t slowly;

static void
slow_down(int)
{
	slowly = 1;
}

static bool
number(const char *s, unsigned long most, unsigned long *out)
{
	char *end;

	*out = strtoul(s, &end, 10);
	return *s != '\0' && *end == '\0' && *out > 0 && *out <= most;
}

int
main(int argc, char *argv[])
{
	unsigned long mib, step_mib = 0, ms = 0;
	size_t len, step, i, since = 0;
	unsigned char *p;

	if ((argc != 2 && argc != 4) || !number(argv[1], 4096, &mib) ||
	    (argc == 4 && (!number(argv[2], 4096, &step_mib) ||
	    !number(argv[3], 60000, &ms)))) {
		(void)fputs("usage: swap_filler MIB [STEP_MIB MILLISECONDS] (1 to 4096)\n", stderr);
		return 2;
	}
	len = (size_t)mib << 20;
	step = step_mib != 0 ? (size_t)step_mib << 20 : len;
	p = static_cast<unsigned char *>(malloc(len));
	if (p == nullptr) {
		perror("swap_filler: malloc");
		return 1;
	}
	(void)signal(SIGUSR1, slow_down);
	/* Not zeros: every page must be written out to be let go. */
	for (i = 0; i < len; i++) {
		p[i] = (unsigned char)(i * 131 + i / 4096 + 1);
		if (++since >= (slowly ? step / 8 : step) && i + 1 < len) {
			since = 0;
			struct timespec pause_for = {(time_t)(ms / 1000),
			    (long)(ms % 1000) * 1000000L};
			(void)nanosleep(&pause_for, nullptr);
		}
	}
	if (printf("filled\n") < 0 || fflush(stdout) == EOF) {
		perror("swap_filler: standard output");
		return 1;
	}
	for (;;)
		(void)pause();
}
