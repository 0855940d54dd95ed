/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * vmgauge: print the share of usable swap space in use, as a whole
 * percentage, either bare or as a named metric line.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "swap_sampler.h"

/* stdout's buffer; see main. */
static char	line_buffer[1024];

static int	usage(void);
static int	close_stdout(void);

int
main(int argc, char *argv[])
{
	struct sampling_outcome outcome;
	int32_t percent;
	int ch;
	bool metric;

	/* The kernel comes first: its failures outrank a bad command line. */
	outcome = read_swap_sample();
	if (outcome.status != 0)
		return outcome.status;

	/*
	 * OPTION_STRING comes from the build: glibc's getopt permutes the
	 * arguments unless the string starts with '+', while a '+' would
	 * be an option character to the BSD getopt.  Both must stop at the
	 * first operand.
	 */
	metric = false;
	ch = getopt(argc, argv, OPTION_STRING);
	if (ch == 'p') {
		metric = true;
		while ((ch = getopt(argc, argv, OPTION_STRING)) == 'p')
			;
	}
	if (ch != -1)
		return usage();

	/*
	 * A buffer of our own spares stdio the malloc and the heap it
	 * would set up for the one line, and glibc's stdio its fstat too
	 * (FreeBSD's setvbuf still calls fstat, to learn whether the
	 * stream is a terminal).  It holds the longest line whole, so the
	 * line still goes out in one write.
	 */
	(void)setvbuf(stdout, line_buffer, _IOFBF, sizeof(line_buffer));
	percent = swap_usage_percent(outcome.sample);
	if (metric)
		(void)printf("freebsd_swap_usage_percent %d\n", (int)percent);
	else
		(void)printf("%d\n", (int)percent);
	return close_stdout();
}

static int
usage(void)
{
	(void)fputs("usage: vmgauge [-p]\n", stderr);
	return 1;
}

/*
 * A figure that never reached its reader must not end with status 0:
 * a cron job would publish the empty file as a good reading.  ferror
 * catches a write that already failed; fclose flushes the line and
 * reports that write and the close.
 */
static int
close_stdout(void)
{
	if (ferror(stdout) || fclose(stdout) == EOF) {
		(void)fprintf(stderr, "vmgauge: standard output: %s\n",
		    strerror(errno));
		return 1;
	}
	return 0;
}
