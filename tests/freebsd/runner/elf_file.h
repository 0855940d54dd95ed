/* SPDX-License-Identifier: BSD-2-Clause */
/* What the runner reads of an ELF file: its NEEDED names, its ABI tag. */
#ifndef RUNNER_ELF_FILE_H
#define RUNNER_ELF_FILE_H

#include <string>
#include <vector>

/* The FreeBSD ABI tag of an object: the __FreeBSD_version it was built
 * for (its NT_FREEBSD_ABI_TAG note); false if it has none. */
bool	elf_abi_tag(const std::string &path, long &tag);

/* The DT_NEEDED entries of a dynamic object; false if it is not one. */
bool	elf_needed(const std::string &path, std::vector<std::string> &needed,
	    std::string &err);

#endif
