/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * How libkvm reports a failure under the caller's prefix: one line on
 * standard error, in one write.  Shared by the stand-in and the test
 * double.
 */
#ifndef VMGAUGE_DIAGNOSTIC_LINE_H
#define VMGAUGE_DIAGNOSTIC_LINE_H

/* "<prefix>: <subject>: <reason>\n", or without the subject when null. */
void	write_diagnostic_line(const char *prefix, const char *subject,
	    const char *reason);

#endif
