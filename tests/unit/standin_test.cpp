/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The Linux stand-in's kvm_getswapinfo over a scripted sysinfo(2): the
 * kernel gives swap in units of mem_unit bytes, the record wants pages,
 * and a count too large for 32 bits saturates.
 */
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <sys/sysinfo.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kernel_access.h"

namespace {

struct sysinfo scripted;
bool	sysinfo_fails;

}

/*
 * Takes the place of the C library's sysinfo(2) in this program; the
 * signature is glibc's own.
 */
extern "C" int
sysinfo(struct sysinfo *info) noexcept
{
	if (sysinfo_fails) {
		errno = EFAULT;
		return -1;
	}
	*info = scripted;
	return 0;
}

namespace {

struct unit_case {
	unsigned long totalswap;	/* in mem_unit */
	unsigned long freeswap;
	unsigned int mem_unit;
	unsigned long long total_bytes;	/* the exact figures, in bytes */
	unsigned long long used_bytes;
};

unsigned int
pages(unsigned long long bytes, unsigned long page)
{
	unsigned long long n = bytes / page;
	return n > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(n);
}

TEST(StandIn, ConvertsUnitsOfMemUnitBytesToPages)
{
	const unsigned long page = static_cast<unsigned long>(
	    sysconf(_SC_PAGESIZE));
	const std::vector<unit_case> cases = {
		{1000, 250, 4096, 4096000ULL, 3072000ULL},
		{3, 1, 65536, 196608ULL, 131072ULL},
		{8 * page, 8 * page, 1, 8ULL * page, 0},
		{16 * page, 0, 1, 16ULL * page, 16ULL * page},
		/* pages beyond 32 bits: the largest count */
		{ULONG_MAX / 4096, 0, 4096,
		    ULONG_MAX / 4096 * 4096ULL, ULONG_MAX / 4096 * 4096ULL},
		{ULONG_MAX, ULONG_MAX, 1, ULONG_MAX, 0},
		/* units times mem_unit beyond 64 bits: the largest count */
		{ULONG_MAX / 2, ULONG_MAX / 4, 4, ULLONG_MAX, ULLONG_MAX},
	};
	kvm_t *kd = kvm_open(nullptr, "/dev/null", nullptr, O_RDONLY,
	    "kvm_open");
	ASSERT_NE(kd, nullptr);
	for (const unit_case &c : cases) {
		struct kvm_swap swap;
		(void)memset(&swap, 0xa5, sizeof(swap));
		scripted = {};
		scripted.totalswap = c.totalswap;
		scripted.freeswap = c.freeswap;
		scripted.mem_unit = c.mem_unit;
		SCOPED_TRACE(testing::Message() << c.totalswap << " units, "
		    << c.freeswap << " free, of " << c.mem_unit << " bytes");
		EXPECT_EQ(kvm_getswapinfo(kd, &swap, 1, 0), 1);
		EXPECT_EQ(swap.ksw_total, pages(c.total_bytes, page));
		EXPECT_EQ(swap.ksw_used, pages(c.used_bytes, page));
		EXPECT_STREQ(swap.ksw_devname, "total");
	}
}

TEST(StandIn, NoSwapAndFailures)
{
	kvm_t *kd = kvm_open(nullptr, "/dev/null", nullptr, O_RDONLY,
	    "kvm_open");
	ASSERT_NE(kd, nullptr);
	struct kvm_swap swap;
	(void)memset(&swap, 0xa5, sizeof(swap));
	scripted = {};
	scripted.mem_unit = 1;
	EXPECT_EQ(kvm_getswapinfo(kd, &swap, 1, 0), 0);
	EXPECT_EQ(swap.ksw_total, 0U);
	EXPECT_EQ(swap.ksw_used, 0U);

	/* Said under kvm_open's prefix, as libkvm says its failures. */
	sysinfo_fails = true;
	testing::internal::CaptureStderr();
	EXPECT_EQ(kvm_getswapinfo(kd, &swap, 1, 0), -1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	    std::string("kvm_open: sysinfo: ") + strerror(EFAULT) + "\n");
	sysinfo_fails = false;
	EXPECT_EQ(kvm_getswapinfo(nullptr, &swap, 1, 0), -1);
}

/*
 * A memory file that cannot be opened: libkvm's one line under the
 * caller's prefix, and no handle.  A line longer than the stand-in's
 * buffer is cut, but still ends with its newline.
 */
TEST(StandIn, OpenFailureIsOneLineUnderThePrefix)
{
	const std::string missing = "/nonexistent/vmgauge-core";
	const std::string deep = "/nonexistent/" + std::string(400, 'd');
	struct open_case {
		std::string corefile;
		std::string err;
	};
	const std::vector<open_case> cases = {
		{missing, "kvm_open: " + missing + ": No such file or directory\n"},
		{deep, ("kvm_open: " + deep).substr(0, 254) + "\n"},
	};
	for (const open_case &c : cases) {
		testing::internal::CaptureStderr();
		kvm_t *kd = kvm_open(nullptr, c.corefile.c_str(), nullptr,
		    O_RDONLY, "kvm_open");
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(kd, nullptr);
		EXPECT_EQ(err, c.err);
	}
}

}
