/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The scripted kernel holds each call to the arguments the platform
 * needs.  Every departure must end the run with status 98 and say
 * which call and which argument, so that no sampler that calls the
 * kernel wrongly can pass the end-to-end tests.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel_access.h"

namespace {

// One wrong use of the fake kernel and the complaint it must cause. The message is used as a
// regular expression, which is why the row for a length of 4 escapes its asterisk.
struct departure {
	const char *name;
	std::function<void()> call;
	const char *message;
};

// The one accepted way to open. Rows about later calls use it first, so that the open itself
// cannot be what ends the run.
kvm_t *
open_right()
{
	return kvm_open(nullptr, "/dev/null", nullptr, O_RDONLY, "kvm_open");
}

// Passes each argument on unchanged, so a row can spoil a single one. The length is a local copy
// whose address goes to the call; whatever the call stores there is dropped on return. The buffer
// has 8 bytes, enough for the lengths of 4 and 8 used below.
void
read_ceiling(const char *name, size_t len, const void *newp, size_t newlen)
{
	uint64_t ceiling = 0;

	(void)sysctlbyname(name, &ceiling, &len, newp, newlen);
}

TEST(FakeKernel, EveryDepartureFromTheCallsIsAFailure)
{
	// Being static, it can be named in a lambda that captures nothing.
	static const uint64_t value = 1;
	const std::vector<departure> departures = {
		{"execfile", [] { (void)kvm_open("/boot/kernel/kernel",
		    "/dev/null", nullptr, O_RDONLY, "kvm_open"); },
		    "kvm_open called wrongly: execfile is not NULL"},
		{"null corefile", [] { (void)kvm_open(nullptr, nullptr, nullptr,
		    O_RDONLY, "kvm_open"); },
		    "kvm_open called wrongly: corefile is not \"/dev/null\""},
		{"/dev/mem", [] { (void)kvm_open(nullptr, "/dev/mem", nullptr,
		    O_RDONLY, "kvm_open"); },
		    "kvm_open called wrongly: corefile is not \"/dev/null\""},
		{"swapfile", [] { (void)kvm_open(nullptr, "/dev/null",
		    "/dev/null", O_RDONLY, "kvm_open"); },
		    "kvm_open called wrongly: swapfile is not NULL"},
		{"O_RDWR", [] { (void)kvm_open(nullptr, "/dev/null", nullptr,
		    O_RDWR, "kvm_open"); },
		    "kvm_open called wrongly: flags are 2, not O_RDONLY"},
		{"no errstr", [] { (void)kvm_open(nullptr, "/dev/null", nullptr,
		    O_RDONLY, nullptr); },
		    "kvm_open called wrongly: errstr is not \"kvm_open\""},
		{"opened twice", [] { (void)open_right(); (void)open_right(); },
		    "kvm_open called wrongly: a second time"},
		{"sysctl name", [] { read_ceiling("vm.swap_maxpage", 8, nullptr, 0); },
		    "sysctlbyname called wrongly: name is not \"vm.swap_maxpages\""},
		{"sysctl null name", [] { read_ceiling(nullptr, 8, nullptr, 0); },
		    "sysctlbyname called wrongly: name is not \"vm.swap_maxpages\""},
		{"sysctl no buffer", [] { size_t len = 8;
		    (void)sysctlbyname("vm.swap_maxpages", nullptr, &len, nullptr, 0); },
		    "sysctlbyname called wrongly: no buffer for the value"},
		{"sysctl length 4", [] { read_ceiling("vm.swap_maxpages", 4, nullptr, 0); },
		    "sysctlbyname called wrongly: \\*oldlenp is 4 on entry, not 8"},
		{"sysctl new value", [] {
		    // This row and the next split the new value into its two halves: here pointer and
		    // length are both given, there the length alone is 8 with a null pointer. Both must
		    // draw the same complaint.
		    read_ceiling("vm.swap_maxpages", 8, &value, sizeof(value)); },
		    "sysctlbyname called wrongly: a new value is given"},
		{"sysctl new length", [] {
		    read_ceiling("vm.swap_maxpages", 8, nullptr, 8); },
		    "sysctlbyname called wrongly: a new value is given"},
		{"swapinfo before open", [] { struct kvm_swap rec;
		    (void)kvm_getswapinfo(nullptr, &rec, 1, 0); },
		    "kvm_getswapinfo called wrongly: kd is not the handle"},
		{"swapinfo other handle", [] { struct kvm_swap rec;
		    (void)open_right();
		    (void)kvm_getswapinfo(reinterpret_cast<kvm_t *>(&rec), &rec, 1, 0); },
		    "kvm_getswapinfo called wrongly: kd is not the handle"},
		{"swapinfo no record", [] {
		    (void)kvm_getswapinfo(open_right(), nullptr, 1, 0); },
		    "kvm_getswapinfo called wrongly: no record"},
		{"maxswap 2", [] { struct kvm_swap rec[2];
		    (void)kvm_getswapinfo(open_right(), rec, 2, 0); },
		    "kvm_getswapinfo called wrongly: maxswap is 2, not 1"},
		{"maxswap 0", [] { struct kvm_swap rec;
		    (void)kvm_getswapinfo(open_right(), &rec, 0, 0); },
		    "kvm_getswapinfo called wrongly: maxswap is 0, not 1"},
		{"swapinfo flags", [] { struct kvm_swap rec;
		    (void)kvm_getswapinfo(open_right(), &rec, 1, 1); },
		    "kvm_getswapinfo called wrongly: flags are 1, not 0"},
	};
	// In this style the test program is started afresh for each death test and runs only that
	// statement as the dying one. A handle opened by one row therefore cannot make another row's
	// open count as the second.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	for (const departure &d : departures) {
		SCOPED_TRACE(d.name);
		// A call that merely returns fails the expectation, as does any exit status other than 98.
		// The leading ^ ties the message to the start of standard error, so nothing may be printed
		// ahead of it.
		EXPECT_EXIT(d.call(), testing::ExitedWithCode(98),
		    std::string("^vmgauge-fake: ") + d.message);
	}
}

/* The calls made as they must be pass untouched. */
TEST(FakeKernel, TheRightCallsPass)
{
	// The statement must end the process itself, hence the explicit exit(0). Status 1 marks a
	// wrong result from any of the three calls, including a length that is no longer 8, and "^$"
	// demands an empty standard error.
	EXPECT_EXIT({
		struct kvm_swap rec;
		uint64_t ceiling = 0;
		size_t len = sizeof(ceiling);
		kvm_t *kd = open_right();
		if (kd == nullptr ||
		    sysctlbyname("vm.swap_maxpages", &ceiling, &len, nullptr, 0) != 0 ||
		    len != 8 || kvm_getswapinfo(kd, &rec, 1, 0) != 1)
			exit(1);
		exit(0);
	}, testing::ExitedWithCode(0), "^$");
}

}
