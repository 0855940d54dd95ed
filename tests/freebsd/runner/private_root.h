/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The root the FreeBSD program runs in: a tmpfs of its own in a mount
 * namespace of its own, holding FreeBSD's loader, the libraries the
 * program needs (by their NEEDED entries, transitively), /dev/null, a
 * /dev/mem only root may open, and the program.  Nothing else of the
 * machine is in it.
 */
#ifndef RUNNER_PRIVATE_ROOT_H
#define RUNNER_PRIVATE_ROOT_H

#include <string>
#include <vector>

struct root_plan {
	std::string loader;		/* the base's libexec/ld-elf.so.1 */
	std::vector<std::string> libdirs;	/* searched in order */
	std::string program;		/* the FreeBSD executable */
	bool	dev_null;		/* false: the root has no /dev/null */
};

/* Where each file comes from and goes, and where the program is. */
struct root_files {
	std::vector<std::pair<std::string, std::string>> files;	/* HOST, ROOT-PATH */
	std::string program;		/* its path in the root */
};

/*
 * The files, found before anything is made, so that a missing library
 * is named up front.
 */
bool	plan_root_files(const struct root_plan &plan, struct root_files &root,
	    std::string &err);

/*
 * In the child, before exec: the namespace, the tmpfs at dir, the files,
 * then chroot into it; on failure, says why in err.
 */
bool	enter_private_root(const std::string &dir, const struct root_plan &plan,
	    const struct root_files &root, std::string &err);

#endif
