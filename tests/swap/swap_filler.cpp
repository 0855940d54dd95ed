/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * swap_filler MIB: write MIB mebibytes of anonymous memory, say "filled"
 * on standard output, and wait to be killed.  Run inside a memory
 * cgroup with a smaller limit, it leaves the excess in swap for as long
 * as it lives.
 *
 * swap_filler MIB -: grow on command instead, as a leak grows, but at
 * the pace of whoever reads the figure: each line of standard input is
 * a number of KiB to write next, and each is answered, once written, by
 * a line "grown KIB" with the KiB written so far (never past MIB).  At
 * the end of its input it waits to be killed.  The memory a reading
 * sees is then the memory asked for before it, however slow the machine.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

static bool
number(const char *s, unsigned long most, unsigned long *out)
{
	char *end;

	*out = strtoul(s, &end, 10);
	return *s != '\0' && (*end == '\0' || *end == '\n') && *out > 0 &&
	    *out <= most;
}

/* Not zeros: every page must be written out to be let go. */
static void
write_pages(unsigned char *p, size_t from, size_t to)
{
	for (size_t i = from; i < to; i++)
		p[i] = (unsigned char)(i * 131 + i / 4096 + 1);
}

static int
said(const char *what)
{
	if (fflush(stdout) == EOF) {
		perror(what);
		return 1;
	}
	return 0;
}

int
main(int argc, char *argv[])
{
	unsigned long mib, kib;
	size_t len, done = 0;
	unsigned char *p;
	char line[64];

	if ((argc != 2 && argc != 3) || !number(argv[1], 4096, &mib) ||
	    (argc == 3 && strcmp(argv[2], "-") != 0)) {
		(void)fputs("usage: swap_filler MIB [-] (1 to 4096)\n", stderr);
		return 2;
	}
	len = (size_t)mib << 20;
	p = static_cast<unsigned char *>(malloc(len));
	if (p == nullptr) {
		perror("swap_filler: malloc");
		return 1;
	}
	if (argc == 2) {
		write_pages(p, 0, len);
		if (printf("filled\n") < 0 || said("swap_filler: standard output"))
			return 1;
	} else {
		while (fgets(line, sizeof line, stdin) != nullptr) {
			if (!number(line, (unsigned long)mib << 10, &kib)) {
				(void)fprintf(stderr, "swap_filler: not a number of KiB: %s", line);
				return 2;
			}
			size_t to = done + ((size_t)kib << 10);
			if (to > len)
				to = len;
			write_pages(p, done, to);
			done = to;
			if (printf("grown %zu\n", done >> 10) < 0 ||
			    said("swap_filler: standard output"))
				return 1;
		}
	}
	for (;;)
		(void)pause();
}
