/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * Generated argument vectors against vmgauge-fake.  Whatever the
 * command line, a run must end with 0, 1 or (kernel not opened) 255,
 * print exactly one well-formed line on success and nothing on failure,
 * and let a kernel failure speak for itself.
 *
 * VMGAUGE_FUZZ_SEED and VMGAUGE_FUZZ_VECTORS override the fixed seed and
 * the number of vectors; a failure names the seed and the vector.
 */
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "reference.h"

namespace {

constexpr uint64_t default_seed = 0x766d6761756765ULL;
constexpr unsigned long default_vectors = 3000;

struct rng {
	uint64_t state;
};

uint64_t
next(rng &r)
{
	return splitmix64(r.state);
}

uint64_t
below(rng &r, uint64_t n)
{
	return next(r) % n;
}

uint64_t
env_number(const char *name, uint64_t fallback)
{
	const char *s = getenv(name);
	if (s == nullptr || *s == '\0')
		return fallback;
	return strtoull(s, nullptr, 0);
}

std::string
random_bytes(rng &r, size_t len)
{
	std::string s;
	for (size_t i = 0; i < len; i++)
		s += static_cast<char>(1 + below(r, 255));	/* no NUL */
	return s;
}

/*
 * long_ok: now and then one of 4 KiB to 100 KiB.  Not in a vector of
 * tens of thousands, whose whole size would pass what execve takes.
 */
std::string
one_argument(rng &r, bool long_ok)
{
	static const char *const fixed[] = {
		"-p", "-p", "-p", "-pp", "-ppp", "-pxp", "-px", "-xp", "-x",
		"-h", "-?", "-:", "-+", "-P", "--", "--", "-", "--p", "--help",
		"-p-", "-p-p", "word", "p", "", "", "-\xff", "-p\x80",
		"\xc3\x28", "\xff\xfe", "-\xe2\x82", "swap", "-1", "-%n%s",
	};
	switch (below(r, 6)) {
	case 0:
		return std::string("-") + static_cast<char>(1 + below(r, 255));
	case 1:
		return random_bytes(r, 1 + below(r, 8));
	case 2:
		if (long_ok && below(r, 20) == 0) {
			std::string s = below(r, 2) ? "-" : "";
			size_t len = 4096 + below(r, 100000);
			while (s.size() < len)
				s += below(r, 2) ? "p" : "px";
			return s;
		}
		return "-" + std::string(1 + below(r, 30), 'p');
	default:
		return fixed[below(r, sizeof(fixed) / sizeof(fixed[0]))];
	}
}

std::vector<std::string>
one_vector(rng &r, unsigned long index)
{
	size_t n;
	std::vector<std::string> v;

	if (index % 500 == 499)
		n = 10000 + below(r, 40000);	/* tens of thousands */
	else
		n = below(r, 8);
	/*
	 * Every tenth vector is nothing but -p, alone or grouped, from one
	 * to many of them, so that a limit on how many are taken shows.
	 */
	if (index % 10 == 3) {
		n = index % 500 == 253 ? 10000 + below(r, 40000) : 1 + below(r, 12);
		for (size_t i = 0; i < n; i++)
			v.push_back("-" + std::string(1 + below(r, 3), 'p'));
		return v;
	}
	v.reserve(n);
	for (size_t i = 0; i < n; i++)
		v.push_back(n > 1000 ? (below(r, 4) ? "-p" : one_argument(r, false)) :
		    one_argument(r, true));
	return v;
}

struct sample {
	uint32_t used;
	uint32_t total;
	uint64_t ceiling;
};

sample
one_sample(rng &r)
{
	sample s;
	s.total = 1 + static_cast<uint32_t>(below(r, UINT32_MAX));
	s.used = static_cast<uint32_t>(below(r, 2) ? below(r, s.total + 1ULL) :
	    next(r));
	s.ceiling = below(r, 4) ? UINT64_MAX : next(r) % (s.total * 2ULL + 1);
	return s;
}

std::string
sample_keys(const sample &s)
{
	return "used=" + std::to_string(s.used) + " total=" +
	    std::to_string(s.total) + " ceiling=" + std::to_string(s.ceiling);
}

struct kernel_case {
	const char *name;
	const char *keys;	/* added to the sample; null: healthy */
	const char *err;	/* the failure's whole standard error */
	int	status;
};

const kernel_case kernel_cases[] = {
	{"healthy", nullptr, nullptr, 0},
	{"open_fails", "open=fail",
	    "kvm_open: /dev/null: No such file or directory\n", 255},
	{"sysctl_fails", "sysctl_errno=5", nullptr, 1},
	{"short_ceiling", "sysctl_len=4",
	    "top: sysctl(vm.swap_maxpages...) expected 8, got 4\n", 1},
	{"swapinfo_fails", "swapinfo=-3",
	    "kvm_open: cannot read sysctl vm.dmmax:No such file or directory\n"
	    "Sorry, kvm_getswapinfo returned -3\n", 1},
	{"no_swap", "total=0",
	    "Sorry, kvm_getswapinfo said there is 0 swap available\n", 1},
};

/* ctest lists the cases by name. */
void
PrintTo(const kernel_case &k, std::ostream *os)
{
	*os << k.name;
}

/*
 * The arguments as a reader can type them again: C escapes, long ones
 * cut, and no more than the first ten.
 */
std::string
shown(const std::vector<std::string> &v)
{
	std::string s;
	size_t i;

	for (i = 0; i < v.size() && i < 10; i++) {
		s += i == 0 ? "'" : " '";
		for (size_t j = 0; j < v[i].size() && j < 40; j++) {
			unsigned char c = static_cast<unsigned char>(v[i][j]);
			char buf[8];
			if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
				s += static_cast<char>(c);
			} else {
				(void)snprintf(buf, sizeof(buf), "\\x%02x", c);
				s += buf;
			}
		}
		s += v[i].size() > 40 ? "...'" : "'";
	}
	if (i < v.size())
		s += " ... (" + std::to_string(v.size() - i) + " more)";
	return s;
}

bool
ends_with(const std::string &s, const std::string &tail)
{
	return s.size() >= tail.size() &&
	    s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/*
 * Nothing to scan: no arguments, or the first one is an operand, a lone
 * "-" or "--".  Such a command line can never be a usage error, however
 * option-like the arguments after it are.
 */
bool
holds_no_option(const std::vector<std::string> &v)
{
	if (v.empty())
		return true;
	const std::string &first = v[0];
	return first.empty() || first[0] != '-' || first == "-" ||
	    first == "--";
}

bool
all_plain_p(const std::vector<std::string> &v)
{
	for (const std::string &a : v)
		if (a.size() < 2 || a[0] != '-' ||
		    a.find_first_not_of('p', 1) != std::string::npos)
			return false;
	return !v.empty();
}

void
check_run(const kernel_case &k, const sample &s,
    const std::vector<std::string> &arguments)
{
	std::vector<std::string> argv{"vmgauge"};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
	std::string scenario = sample_keys(s);
	if (k.keys != nullptr)
		scenario += std::string(" ") + k.keys;
	child_result got = run_child(VMGAUGE_FAKE_PATH, argv,
	    {"VMGAUGE_FAKE=" + scenario});
	SCOPED_TRACE("VMGAUGE_FAKE='" + scenario + "', " +
	    std::to_string(arguments.size()) + " arguments");

	if (k.keys != nullptr) {
		std::string err = k.err != nullptr ? k.err :
		    std::string("top: sysctl(vm.swap_maxpages...) failed: ") +
		    strerror(EIO) + "\n";
		EXPECT_EQ(got.status, k.status);
		EXPECT_EQ(got.out, "");
		EXPECT_EQ(got.err, err);
		return;
	}

	std::string n = std::to_string(exact_percent(s.used, s.total, s.ceiling));
	/*
	 * Whatever the status, these two have only one right answer: -p
	 * alone or grouped, any number of times, and nothing to scan.
	 */
	if (all_plain_p(arguments)) {
		EXPECT_EQ(got.status, 0) << got.err;
		EXPECT_EQ(got.out, "freebsd_swap_usage_percent " + n + "\n");
	}
	if (holds_no_option(arguments)) {
		EXPECT_EQ(got.status, 0) << got.err;
		EXPECT_EQ(got.out, n + "\n");
	}
	ASSERT_TRUE(got.status == 0 || got.status == 1)
	    << "status " << got.status << ", stderr: " << got.err;
	if (got.status == 0) {
		EXPECT_EQ(got.err, "");
		EXPECT_TRUE(got.out == n + "\n" ||
		    got.out == "freebsd_swap_usage_percent " + n + "\n")
		    << got.out;
	} else {
		EXPECT_EQ(got.out, "");
		EXPECT_TRUE(ends_with(got.err, "usage: vmgauge [-p]\n")) << got.err;
	}
}

class GeneratedArguments : public testing::TestWithParam<kernel_case> {};

TEST_P(GeneratedArguments, KeepTheInvariants)
{
	uint64_t seed = env_number("VMGAUGE_FUZZ_SEED", default_seed);
	unsigned long count = env_number("VMGAUGE_FUZZ_VECTORS",
	    default_vectors);
	rng r{seed};
	size_t longest = 0;

	for (unsigned long i = 0; i < count; i++) {
		sample s = one_sample(r);
		std::vector<std::string> v = one_vector(r, i);
		for (const std::string &a : v)
			longest = a.size() > longest ? a.size() : longest;
		SCOPED_TRACE("VMGAUGE_FUZZ_SEED=" + std::to_string(seed) +
		    ", vector " + std::to_string(i) + ": vmgauge " + shown(v));
		check_run(GetParam(), s, v);
		/*
		 * The first broken vector says enough; after a hung child
		 * each further one would cost a whole bound.
		 */
		if (HasFatalFailure() || HasNonfatalFailure())
			return;
	}
	printf("%lu vectors, seed %" PRIu64 ", longest argument %zu bytes\n",
	    count, seed, longest);
}

INSTANTIATE_TEST_SUITE_P(Kernel, GeneratedArguments,
    testing::ValuesIn(kernel_cases),
    [](const testing::TestParamInfo<kernel_case> &info) {
	    return std::string(info.param.name);
    });

}
