/* SPDX-License-Identifier: BSD-2-Clause */
#include "sysctl_answers.h"


#include <cstring>

#include <sys/random.h>

namespace {

enum class kind { integer, counter, string, random, swap_info };

/* A number node's value, from the kernel's state. */
using number_of = int64_t (*)(const struct kernel_state &k);

/*
 * The nodes answered.  Fixed numbers where FreeBSD has them; the rest
 * are OID_AUTO nodes, numbered here from CTL_AUTO_START as FreeBSD
 * numbers them at boot.  A number node (an int, or a counter: a u_long
 * as wide as the run's kernel makes it) carries its value.
 */
struct node {
	const char *name;
	int	mib[2];		/* every node here is two levels down */
	kind	what;
	number_of value;	/* integer and counter only */
};

const node nodes[] = {
	{"kern.osreldate", {fbsd::FB_CTL_KERN, fbsd::FB_KERN_OSRELDATE}, kind::integer,
	    [](const kernel_state &k) -> int64_t { return k.osreldate; }},
	{"kern.arandom", {fbsd::FB_CTL_KERN, fbsd::FB_KERN_ARND}, kind::random, nullptr},
	{"kern.bootfile", {fbsd::FB_CTL_KERN, fbsd::FB_KERN_BOOTFILE}, kind::string, nullptr},
	{"hw.ncpu", {fbsd::FB_CTL_HW, fbsd::FB_HW_NCPU}, kind::integer,
	    [](const kernel_state &k) -> int64_t { return k.ncpus; }},
	{"hw.pagesize", {fbsd::FB_CTL_HW, fbsd::FB_HW_PAGESIZE}, kind::integer,
	    [](const kernel_state &k) -> int64_t { return k.pagesize; }},
	/* Heuristic overcommit, FreeBSD's default: the swap reserve is not
	 * enforced. */
	{"vm.overcommit", {fbsd::FB_CTL_VM, fbsd::FB_VM_OVERCOMMIT}, kind::integer,
	    [](const kernel_state &) -> int64_t { return 0; }},
	{"vm.dmmax", {fbsd::FB_CTL_VM, fbsd::FB_CTL_AUTO_START}, kind::integer,
	    [](const kernel_state &k) -> int64_t { return k.dmmax; }},
	{"vm.swap_maxpages", {fbsd::FB_CTL_VM, fbsd::FB_CTL_AUTO_START + 1}, kind::counter,
	    [](const kernel_state &k) -> int64_t {
		    return static_cast<int64_t>(k.swap_maxpages); }},
	{"vm.swap_info", {fbsd::FB_CTL_VM, fbsd::FB_CTL_AUTO_START + 2}, kind::swap_info,
	    nullptr},
};

const node *
by_name(const std::string &name)
{
	for (const node &n : nodes)
		if (name == n.name)
			return &n;
	return nullptr;
}

/* The node a MIB names, and what follows it (the area's index). */
const node *
by_mib(const std::vector<int> &mib, std::vector<int> &rest)
{
	for (const node &n : nodes) {
		if (mib.size() < 2 || mib[0] != n.mib[0] || mib[1] != n.mib[1])
			continue;
		rest.assign(mib.begin() + 2, mib.end());
		return &n;
	}
	return nullptr;
}

/*
 * The old-value rules of sysctl(3): no buffer asks only for the size; a
 * buffer gets what fits, the length says how much, and ENOMEM says it
 * was not all.  FreeBSD's nodes here are read-only: a new value is
 * EPERM.
 */
int
reply(const struct tracee &t, const struct sysctl_request &r,
    const void *value, size_t size, bool truncate_quietly)
{
	uint64_t len = 0;

	if (r.new_ != 0 || r.newlen != 0)
		return fbsd::FB_EPERM;
	if (r.oldlenp == 0)
		return 0;
	if (!read_memory(t, r.oldlenp, &len, sizeof(len)))
		return fbsd::FB_EFAULT;
	if (r.old == 0) {
		len = size;
		return write_memory(t, r.oldlenp, &len, sizeof(len)) ? 0 :
		    fbsd::FB_EFAULT;
	}
	uint64_t n = len < size ? len : size;
	if (!write_memory(t, r.old, value, n) ||
	    !write_memory(t, r.oldlenp, &n, sizeof(n)))
		return fbsd::FB_EFAULT;
	return n < size && !truncate_quietly ? fbsd::FB_ENOMEM : 0;
}

int
answer(const struct tracee &t, struct kernel_state &k, const node &n,
    const std::vector<int> &rest, const struct sysctl_request &r)
{
	auto fault = k.sysctl_errno.find(n.name);
	if (fault != k.sysctl_errno.end())
		return fault->second;
	if (n.what != kind::swap_info && !rest.empty())
		return fbsd::FB_ENOTDIR;
	switch (n.what) {
	case kind::integer: {
		int32_t v = static_cast<int32_t>(n.value(k));
		return reply(t, r, &v, sizeof(v), false);
	}
	case kind::counter: {
		/* vm.swap_maxpages, as wide as the kernel makes it: its low
		 * bytes, little-endian, then zeros. */
		uint64_t v = static_cast<uint64_t>(n.value(k));
		unsigned char buf[16] = {};
		memcpy(buf, &v, k.swap_maxpages_bytes < 8 ? 4 : 8);
		return reply(t, r, buf, static_cast<size_t>(k.swap_maxpages_bytes), false);
	}
	case kind::string: {
		/* The one string node: the kernel a FreeBSD host boots. */
		static const char bootfile[] = "/boot/kernel/kernel";
		return reply(t, r, bootfile, sizeof(bootfile), false);
	}
	case kind::random: {
		/* As much as was asked, up to 256 bytes, and never ENOMEM. */
		unsigned char buf[256];
		if (getrandom(buf, sizeof(buf), 0) != (ssize_t)sizeof(buf))
			return fbsd::FB_EIO;
		return reply(t, r, buf, sizeof(buf), true);
	}
	case kind::swap_info: {
		/* vm.swap_info.N: one area, ENOENT past the last. */
		if (rest.size() != 1)
			return fbsd::FB_EINVAL;
		if (rest[0] < 0 || static_cast<size_t>(rest[0]) >= k.areas.size())
			return fbsd::FB_ENOENT;
		const struct swap_area &a = k.areas[static_cast<size_t>(rest[0])];
		struct fbsd::xswdev x = {};
		x.xsw_version = fbsd::FB_XSWDEV_VERSION;
		x.xsw_dev = 0x100 + static_cast<uint64_t>(rest[0]);
		x.xsw_nblks = static_cast<int32_t>(a.pages);
		x.xsw_used = static_cast<int32_t>(a.used);
		return reply(t, r, &x, sizeof(x), false);
	}
	}
	return fbsd::FB_EINVAL;
}

/* sysctl {0,3}: a name, given as the new value, to its MIB. */
int
name2oid(const struct tracee &t, struct kernel_state &k,
    const struct sysctl_request &r, std::string &name)
{
	if (r.newlen == 0 || r.newlen > 1024)
		return fbsd::FB_EINVAL;
	std::string asked(r.newlen, '\0');
	if (!read_memory(t, r.new_, &asked[0], asked.size()))
		return fbsd::FB_EFAULT;
	while (!asked.empty() && asked.back() == '\0')
		asked.pop_back();
	name = "sysctl.name2oid(" + asked + ")";
	const node *n = by_name(asked);
	if (n == nullptr)
		return fbsd::FB_ENOENT;
	auto fault = k.sysctl_errno.find(n->name);
	if (fault != k.sysctl_errno.end())
		return fault->second;
	struct sysctl_request out = r;
	out.new_ = 0;
	out.newlen = 0;
	return reply(t, out, n->mib, sizeof(n->mib), false);
}

}

int
sysctl_by_mib(const struct tracee &t, struct kernel_state &k,
    const std::vector<int> &mib, const struct sysctl_request &r,
    std::string &name)
{
	std::vector<int> rest;

	if (mib.size() == 2 && mib[0] == fbsd::FB_CTL_SYSCTL &&
	    mib[1] == fbsd::FB_CTL_SYSCTL_NAME2OID)
		return name2oid(t, k, r, name);
	const node *n = by_mib(mib, rest);
	if (n == nullptr) {
		name = "{";
		for (size_t i = 0; i < mib.size(); i++)
			name += (i ? "," : "") + std::to_string(mib[i]);
		name += "}";
		return fbsd::FB_ENOENT;
	}
	name = n->name;
	for (int i : rest)
		name += "." + std::to_string(i);
	return answer(t, k, *n, rest, r);
}

int
sysctl_by_name(const struct tracee &t, struct kernel_state &k,
    const std::string &name, const struct sysctl_request &r)
{
	const node *n = by_name(name);
	if (n == nullptr)
		return fbsd::FB_ENOENT;
	return answer(t, k, *n, {}, r);
}
