/* SPDX-License-Identifier: BSD-2-Clause */
#include "process_start.h"

#include <cstring>

#include <elf.h>
#include <sys/random.h>
#include <unistd.h>

#include "freebsd_abi.h"

namespace {

/* What the runner takes over from Linux's auxiliary vector. */
struct linux_aux {
	uint64_t phdr, phent, phnum, base, entry, execfn;
};

// Reads 8-byte words one at a time, either exactly count of them or, with until_null, up to a zero
// word, which is not stored. On false, out may hold a partial list.
bool
read_words(const struct tracee &t, uint64_t addr, std::vector<uint64_t> &out,
    bool until_null, size_t count)
{
	uint64_t w;

	out.clear();
	for (size_t i = 0; until_null || i < count; i++) {
		if (!read_memory(t, addr + 8 * i, &w, sizeof(w)))
			return false;
		if (until_null && w == 0)
			return true;
		out.push_back(w);
		// Bounds the walk when no null word turns up; a counted read stops here too.
		if (i > 100000)
			return false;
	}
	return true;
}

/* The auxiliary vector's pairs, up to and without AT_NULL's. */
bool
read_aux(const struct tracee &t, uint64_t addr, std::vector<uint64_t> &out)
{
	uint64_t pair[2];

	out.clear();
	// An AT_NULL must turn up within 128 pairs, or the vector counts as unreadable.
	for (size_t i = 0; i < 128; i++) {
		if (!read_memory(t, addr + 16 * i, pair, sizeof(pair)))
			return false;
		if (pair[0] == AT_NULL)
			return true;
		out.push_back(pair[0]);
		out.push_back(pair[1]);
	}
	return false;
}

/* Writes len bytes below *cursor, 16-aligned; returns where. */
bool
push(const struct tracee &t, uint64_t &cursor, const void *data, size_t len,
    uint64_t &where)
{
	// Rounding down after subtracting keeps the data clear of what was pushed before: from 0x1000,
	// 5 bytes go to 0xff0.
	cursor = (cursor - len) & ~static_cast<uint64_t>(15);
	where = cursor;
	return write_memory(t, cursor, data, len);
}

}

// Linux's vectors are copied out first, then the new data is written downwards, and the registers
// are set last. A failure on the way leaves the tracee's registers as they were, though some stack
// writes may already have landed.
bool
start_as_freebsd(struct tracee &t, const struct start_info &info,
    std::string &err)
{
	uint64_t sp, argc, cursor, where;
	std::vector<uint64_t> argv, envp, aux;
	struct linux_aux lx = {};
	bool have_execfn = false;

	if (!get_regs(t)) {
		err = "cannot read the registers after execve";
		return false;
	}
	sp = t.regs.rsp;
	// The order matters, as each address depends on the reads before it. With argc 2 and three
	// environment strings, argv is at sp + 8, envp at sp + 32 and the auxiliary vector at sp + 64,
	// each list's null word being skipped.
	if (!read_memory(t, sp, &argc, sizeof(argc)) ||
	    !read_words(t, sp + 8, argv, false, argc) ||
	    !read_words(t, sp + 8 * (argc + 2), envp, true, 0) ||
	    !read_aux(t, sp + 8 * (argc + 2 + envp.size() + 1), aux)) {
		err = "cannot read Linux's initial stack";
		return false;
	}
	for (size_t i = 0; i + 1 < aux.size(); i += 2) {
		uint64_t v = aux[i + 1];
		switch (aux[i]) {
		case AT_PHDR: lx.phdr = v; break;
		case AT_PHENT: lx.phent = v; break;
		case AT_PHNUM: lx.phnum = v; break;
		case AT_BASE: lx.base = v; break;
		case AT_ENTRY: lx.entry = v; break;
		case AT_EXECFN: lx.execfn = v; have_execfn = true; break;
		default: break;
		}
	}
	// AT_BASE may be 0, as it is for an executable without an interpreter, so it is not checked.
	if (lx.phdr == 0 || lx.entry == 0 || !have_execfn) {
		err = "Linux's auxiliary vector lacks the program headers, entry or path";
		return false;
	}

	/*
	 * Below Linux's vector, in the stack Linux made: the environment
	 * asked for, the canary, the page sizes, then FreeBSD's vector.
	 * Linux's argument strings and the executable's path stay where
	 * they are, above.
	 */
	cursor = sp - 256;
	std::vector<uint64_t> env_ptrs;
	// Each string goes below the last, but env_ptrs keeps the order of info.env. The extra byte is
	// the terminating NUL.
	for (const std::string &e : info.env) {
		if (!push(t, cursor, e.c_str(), e.size() + 1, where)) {
			err = "cannot write the environment";
			return false;
		}
		env_ptrs.push_back(where);
	}
	unsigned char canary[64];
	if (getrandom(canary, sizeof(canary), 0) != (ssize_t)sizeof(canary)) {
		err = "getrandom failed";
		return false;
	}
	uint64_t canary_at, pagesizes_at;
	/*
	 * One page size: the machine as a kernel without superpages shows
	 * it, so the loader asks for no superpage-aligned mappings.
	 */
	const uint64_t pagesizes[] = {static_cast<uint64_t>(getpagesize())};
	if (!push(t, cursor, canary, sizeof(canary), canary_at) ||
	    !push(t, cursor, pagesizes, sizeof(pagesizes), pagesizes_at)) {
		err = "cannot write the canary or the page sizes";
		return false;
	}

	std::vector<uint64_t> v;
	v.push_back(argc);
	// An index, not an address: base is known only once the whole vector has its final size.
	uint64_t argv_at_index = v.size();
	v.insert(v.end(), argv.begin(), argv.end());
	v.push_back(0);
	uint64_t envv_at_index = v.size();
	v.insert(v.end(), env_ptrs.begin(), env_ptrs.end());
	v.push_back(0);
	size_t aux_at = v.size();
	const uint64_t bsdflags = info.sigfastblock ? fbsd::FB_ELF_BSDF_SIGFASTBLK : 0;
	const uint64_t freebsd_aux[][2] = {
		{fbsd::FB_AT_PHDR, lx.phdr},
		{fbsd::FB_AT_PHENT, lx.phent},
		{fbsd::FB_AT_PHNUM, lx.phnum},
		{fbsd::FB_AT_PAGESZ, pagesizes[0]},
		{fbsd::FB_AT_BASE, lx.base},
		{fbsd::FB_AT_FLAGS, 0},
		{fbsd::FB_AT_ENTRY, lx.entry},
		{fbsd::FB_AT_UID, getuid()},
		{fbsd::FB_AT_EUID, geteuid()},
		{fbsd::FB_AT_GID, getgid()},
		{fbsd::FB_AT_EGID, getegid()},
		{fbsd::FB_AT_EXECPATH, lx.execfn},
		{fbsd::FB_AT_CANARY, canary_at},
		{fbsd::FB_AT_CANARYLEN, sizeof(canary)},
		{fbsd::FB_AT_OSRELDATE, static_cast<uint64_t>(info.osreldate)},
		{fbsd::FB_AT_NCPUS, static_cast<uint64_t>(info.ncpus)},
		{fbsd::FB_AT_PAGESIZES, pagesizes_at},
		{fbsd::FB_AT_PAGESIZESLEN, sizeof(pagesizes)},
		{fbsd::FB_AT_STACKPROT, fbsd::FB_PROT_READ | fbsd::FB_PROT_WRITE},
		{fbsd::FB_AT_EHDRFLAGS, 0},
		{fbsd::FB_AT_BSDFLAGS, bsdflags},
		{fbsd::FB_AT_ARGC, argc},
		{fbsd::FB_AT_ARGV, 0},		/* filled in below */
		{fbsd::FB_AT_ENVC, env_ptrs.size()},
		{fbsd::FB_AT_ENVV, 0},		/* filled in below */
		{fbsd::FB_AT_NULL, 0},
	};
	for (const auto &a : freebsd_aux) {
		v.push_back(a[0]);
		v.push_back(a[1]);
	}
	/* FreeBSD's exec leaves %rdi at argc and %rsp 8 modulo 16. */
	uint64_t base = (cursor - 8 * v.size()) & ~static_cast<uint64_t>(15);
	// Starting at aux_at and stepping by pairs compares tags only, so an argument pointer or a
	// value that happens to equal a tag is never overwritten.
	for (size_t i = aux_at; i + 1 < v.size(); i += 2) {
		if (v[i] == fbsd::FB_AT_ARGV)
			v[i + 1] = base + 8 * argv_at_index;
		else if (v[i] == fbsd::FB_AT_ENVV)
			v[i + 1] = base + 8 * envv_at_index;
	}
	if (!write_memory(t, base, v.data(), 8 * v.size())) {
		err = "cannot write FreeBSD's initial stack";
		return false;
	}
	// %rdi has to carry the address of argc, since %rsp does not point at it.
	t.regs.rdi = base;
	// As base is a multiple of 16, this comes to base - 8: 0x7000 gives 0x6ff8.
	t.regs.rsp = ((base - 8) & ~static_cast<uint64_t>(15)) + 8;
	if (!set_regs(t)) {
		err = "cannot set FreeBSD's initial registers";
		return false;
	}
	return true;
}
