/* SPDX-License-Identifier: BSD-2-Clause */
#include "base_headers.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "runner_exit.h"

namespace {

/* A header's "#define NAME NUMBER" lines, in order. */
struct numeric_define {
	std::string name;
	long	value;
};

std::vector<struct numeric_define>
numeric_defines(const std::string &path)
{
	std::vector<struct numeric_define> defines;
	// A file that cannot be opened yields no lines, so the result is empty and each caller takes
	// its not-found path.
	std::ifstream in(path);
	std::string line;
	while (std::getline(in, line)) {
		std::istringstream f(line);
		std::string define, name;
		long v;
		// A line counts only if a number follows the name: "#define SYS_read 3" gives {"SYS_read",
		// 3}, while a bare include guard is skipped. Text after the number is ignored.
		if (f >> define >> name >> v && define == "#define")
			defines.push_back({name, v});
	}
	return defines;
}

}

long
base_osreldate(const std::string &base)
{
	for (const struct numeric_define &d :
	    numeric_defines(base + "/usr/include/osreldate.h"))
		if (d.name == "__FreeBSD_version")
			return d.value;
	die(base + "/usr/include/osreldate.h gives no __FreeBSD_version");
}

std::string
base_syscall_name(const std::string &base, long nr)
{
	// The first match in file order wins, and its prefix is dropped: SYS_read becomes "read".
	for (const struct numeric_define &d :
	    numeric_defines(base + "/usr/include/sys/syscall.h"))
		if (d.value == nr && d.name.rfind("SYS_", 0) == 0)
			return d.name.substr(4);
	return "not in " + base + "/usr/include/sys/syscall.h";
}
