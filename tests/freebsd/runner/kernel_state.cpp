/* SPDX-License-Identifier: BSD-2-Clause */
#include "kernel_state.h"

#include <fstream>
#include <sstream>

#include "base_headers.h"
#include "elf_file.h"
#include "options.h"
#include "private_root.h"
#include "runner_exit.h"

namespace {

/* The areas /proc/swaps lists, in pages, read once: a snapshot. */
std::vector<struct swap_area>
proc_swaps(uint64_t page)
{
	// If the file cannot be opened, both reads fail and the machine counts as having no swap.
	std::ifstream in("/proc/swaps");
	std::string line;
	std::vector<struct swap_area> areas;

	(void)std::getline(in, line);	/* the heading */
	while (std::getline(in, line)) {
		std::istringstream f(line);
		std::string name, type;
		uint64_t size_kib, used_kib;
		// Sizes are in KiB: with 4096-byte pages, 1024 becomes 256 pages. A line that does not
		// parse is skipped.
		if (f >> name >> type >> size_kib >> used_kib)
			areas.push_back({size_kib * 1024 / page, used_kib * 1024 / page});
	}
	return areas;
}

/* --swap none, or PAGES:USED,... */
std::vector<struct swap_area>
given_swaps(const std::string &spec)
{
	std::vector<struct swap_area> areas;
	std::istringstream in(spec);
	std::string item;

	if (spec == "none")
		return areas;
	// "100:20,50:0" gives two areas, of 100 pages with 20 used and of 50 with none. An empty half
	// dies in option_number.
	while (std::getline(in, item, ',')) {
		size_t colon = item.find(':');
		if (colon == std::string::npos)
			die("--swap wants PAGES:USED, not " + item);
		areas.push_back({option_number(item.substr(0, colon), "--swap"),
		    option_number(item.substr(colon + 1), "--swap")});
	}
	return areas;
}

long
release_of(const struct options &o, const struct root_files &root)
{
	long tag = 0;

	// Only a libc taken from outside the base's /lib has its tag read; otherwise tag stays 0 and
	// the base's headers give the release.
	for (const auto &f : root.files)
		if (f.second == "/lib/libc.so.7" && f.first != o.base + "/lib/libc.so.7" &&
		    !elf_abi_tag(f.first, tag))
			die(f.first + " has no FreeBSD ABI tag");
	return tag != 0 ? tag : base_osreldate(o.base);
}

}

struct kernel_state
kernel_state_for(const struct options &o, const struct root_files &root)
{
	// Starts with the header's defaults, which each value_or below keeps when its option is
	// absent; pagesize is thus already set when proc_swaps divides by it.
	struct kernel_state k;

	k.areas = o.swap ? given_swaps(*o.swap) :
	    proc_swaps(static_cast<uint64_t>(k.pagesize));
	k.swap_maxpages = o.swap_maxpages.value_or(k.swap_maxpages);
	k.swap_maxpages_bytes = o.swap_maxpages_bytes.value_or(k.swap_maxpages_bytes);
	k.map_collide = o.map_collide.value_or(k.map_collide);
	k.dmmax = o.dmmax.value_or(k.dmmax);
	// A given --osreldate skips release_of, so a libc without a tag does not end such a run.
	k.osreldate = o.osreldate ? *o.osreldate : release_of(o, root);
	k.sysctl_errno = o.sysctl_errno;
	k.write_errno = o.write_errno;
	return k;
}
