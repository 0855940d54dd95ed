/* SPDX-License-Identifier: BSD-2-Clause */
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <getopt.h>

#include "freebsd_abi.h"
#include "runner_exit.h"

namespace {

// Turns the command line into a struct options, checking each value as it is met and leaving
// absent settings empty for kernel_state_for to fill. A malformed command line ends in usage, a
// bad value in die, so parse_options returns only a complete result. option_number is shared with
// the swap list parser in kernel_state.cpp, while errno_value and halves serve the two fault
// options.
[[noreturn]] void
usage()
{
	(void)fputs("usage: freebsd-runner -b BASE [-l LIBDIR]... [-E NAME=VALUE]... [-r] [-t TRACE]\n"
	    "           [--swap none|PAGES:USED[,PAGES:USED...]] [--swap-maxpages N] [--dmmax N]\n"
	    "           [--swap-maxpages-bytes 4|8|16] [--map-collide N]\n"
	    "           [--osreldate N] [--sysctl-fail NAME=ERRNO]... [--write-fail FD=ERRNO]...\n"
	    "           [--no-dev-null] [--no-sigfastblock] PROGRAM [ARG...]\n", stderr);
	exit(2);
}

/* FreeBSD's errno by name or number. */
int
errno_value(const std::string &s)
{
// The # and ## operators take the name unexpanded, so the errno macros of the system's own header
// do not get in: EAGAIN maps to FreeBSD's 35, not Linux's 11.
#define ERRNO_NAME(name, nr) {#name, fbsd::FB_##name},
	static const std::map<std::string, int> names = {
		FREEBSD_ERRNOS(ERRNO_NAME)
	};
#undef ERRNO_NAME
	auto n = names.find(s);
	if (n != names.end())
		return n->second;
	char *end;
	// A number need not be in the table, but must be decimal and from 1 to 200.
	long v = strtol(s.c_str(), &end, 10);
	if (s.empty() || *end != '\0' || v <= 0 || v > 200)
		die("not an errno: " + s);
	return static_cast<int>(v);
}

/* NAME=VALUE's two halves, or usage. */
std::pair<std::string, std::string>
halves(const std::string &a)
{
	// Split at the first '=', so the value may hold others. Either half may come back empty; the
	// callers' parsers check the errno half.
	size_t eq = a.find('=');
	if (eq == std::string::npos)
		usage();
	return {a.substr(0, eq), a.substr(eq + 1)};
}

}

uint64_t
option_number(const std::string &s, const char *what)
{
	char *end;
	// strtoull reports overflow only through errno, which it does not clear on success, so an old
	// value would look like a failure.
	errno = 0;
	// Base 0 takes the prefix into account: "0x20" is 32, and "010" is octal, 8.
	unsigned long long v = strtoull(s.c_str(), &end, 0);
	if (s.empty() || *end != '\0' || errno != 0)
		die(std::string("not a number for ") + what + ": " + s);
	return v;
}

struct options
parse_options(int argc, char *argv[])
{
	// Starting at 256 keeps these values clear of the short options' characters in the switch.
	enum { o_swap = 256, o_maxpages, o_dmmax, o_osreldate, o_sysctl_fail,
	    o_write_fail, o_no_dev_null, o_no_fastblock, o_maxpages_bytes,
	    o_map_collide };
	static const struct option longs[] = {
		{"swap", required_argument, nullptr, o_swap},
		{"swap-maxpages", required_argument, nullptr, o_maxpages},
		{"dmmax", required_argument, nullptr, o_dmmax},
		{"swap-maxpages-bytes", required_argument, nullptr, o_maxpages_bytes},
		{"map-collide", required_argument, nullptr, o_map_collide},
		{"osreldate", required_argument, nullptr, o_osreldate},
		{"sysctl-fail", required_argument, nullptr, o_sysctl_fail},
		{"write-fail", required_argument, nullptr, o_write_fail},
		{"no-dev-null", no_argument, nullptr, o_no_dev_null},
		{"no-sigfastblock", no_argument, nullptr, o_no_fastblock},
		{nullptr, 0, nullptr, 0},
	};
	struct options o;
	int ch;

	// The leading '+' stops parsing at the first word that is not an option, so "-b BASE prog -r"
	// passes -r to prog and does not set as_root.
	while ((ch = getopt_long(argc, argv, "+b:l:E:rt:", longs, nullptr)) != -1) {
		std::string a = optarg != nullptr ? optarg : "";
		switch (ch) {
		case 'b': o.base = a; break;
		case 'l': o.libdirs.push_back(a); break;
		case 'E': o.env.push_back(a); break;
		case 'r': o.as_root = true; break;
		case 't': o.trace = a; break;
		case o_swap: o.swap = a; break;
		case o_maxpages: o.swap_maxpages = option_number(a, "--swap-maxpages"); break;
		case o_dmmax: o.dmmax = static_cast<int>(option_number(a, "--dmmax")); break;
		case o_maxpages_bytes: {
			uint64_t n = option_number(a, "--swap-maxpages-bytes");
			if (n != 4 && n != 8 && n != 16)
				die("--swap-maxpages-bytes is 4, 8 or 16, not " + a);
			o.swap_maxpages_bytes = static_cast<int>(n);
			break;
		}
		case o_map_collide:
			o.map_collide = static_cast<int>(option_number(a, "--map-collide"));
			break;
		case o_osreldate:
			o.osreldate = static_cast<long>(option_number(a, "--osreldate"));
			break;
		case o_sysctl_fail: {
			auto h = halves(a);
			// A name given twice keeps its last errno.
			o.sysctl_errno[h.first] = errno_value(h.second);
			break;
		}
		case o_write_fail: {
			auto h = halves(a);
			o.write_errno[static_cast<int>(option_number(h.first, "--write-fail"))] =
			    errno_value(h.second);
			break;
		}
		case o_no_dev_null: o.dev_null = false; break;
		case o_no_fastblock: o.sigfastblock = false; break;
		// getopt_long returns '?' for an unknown option or a missing argument, and that lands
		// here.
		default: usage();
		}
	}
	if (o.base.empty() || optind >= argc)
		usage();
	for (int i = optind; i < argc; i++)
		o.argv.push_back(argv[i]);
	// Added after the loop because -b may follow -l, and last because plan_root_files takes the
	// first directory that holds a library: a -l directory overrides the base.
	o.libdirs.push_back(o.base + "/lib");
	o.libdirs.push_back(o.base + "/usr/lib");
	return o;
}
