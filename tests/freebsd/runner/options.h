/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The runner's command line, as given: what is not given is left
 * empty, and kernel_state.cpp gives it its default.
 */
#ifndef RUNNER_OPTIONS_H
#define RUNNER_OPTIONS_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct options {
	std::string base;
	std::vector<std::string> libdirs;	/* -l, then the base's own */
	std::vector<std::string> env;
	bool	as_root = false;
	bool	dev_null = true;
	bool	sigfastblock = true;
	std::string trace;
	std::optional<std::string> swap;	/* none, or PAGES:USED,... */
	std::optional<uint64_t> swap_maxpages;
	std::optional<int> swap_maxpages_bytes;	/* 4, 8 or 16 */
	std::optional<int> map_collide;		/* the Nth aligned mmap */
	std::optional<int> dmmax;
	std::optional<long> osreldate;
	std::map<std::string, int> sysctl_errno;	/* FreeBSD errnos */
	std::map<int, int> write_errno;
	std::vector<std::string> argv;		/* the program and its arguments */
};

/* The options, or usage on standard error and exit 2 (96 for a bad
 * value). */
struct options parse_options(int argc, char *argv[]);

/* A decimal or 0x number, or die naming what it was for. */
uint64_t option_number(const std::string &s, const char *what);

#endif
