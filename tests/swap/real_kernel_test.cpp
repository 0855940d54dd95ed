/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The real vmgauge on this machine's kernel, checked against what
 * /proc/swaps says.  With VMGAUGE_SWAP_IN_USE=1 in the environment (the
 * real swap stage, which has put pages in swap) there must be swap with
 * pages in use, and the figure must be above 0.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"

namespace {

struct swap_totals {
	bool	readable;
	unsigned long long size;	/* KiB, all areas */
	unsigned long long used;	/* KiB, all areas */
};

swap_totals
read_proc_swaps()
{
	swap_totals t{false, 0, 0};
	FILE *f = fopen("/proc/swaps", "r");
	if (f == nullptr)
		return t;
	char line[4096];
	if (fgets(line, sizeof(line), f) != nullptr) {	/* the heading */
		t.readable = true;
		while (fgets(line, sizeof(line), f) != nullptr) {
			/* Filename Type Size Used Priority, sizes in KiB */
			char *p = line, *end;
			for (int field = 0; field < 2; field++) {
				p += strspn(p, " \t");
				p += strcspn(p, " \t");
			}
			unsigned long long size = strtoull(p, &end, 10);
			if (end == p)
				continue;
			p = end;
			unsigned long long used = strtoull(p, &end, 10);
			if (end == p)
				continue;
			t.size += size;
			t.used += used;
		}
	}
	(void)fclose(f);
	return t;
}

bool
swap_in_use_required()
{
	const char *e = getenv("VMGAUGE_SWAP_IN_USE");
	return e != nullptr && strcmp(e, "1") == 0;
}

/*
 * The line exactly as vmgauge writes it: PREFIX, a decimal number with
 * no sign, padding or leading zero, and a newline, nothing else.
 */
bool
parse_line(const std::string &out, const std::string &prefix, long long *v)
{
	if (out.compare(0, prefix.size(), prefix) != 0)
		return false;
	std::string digits = out.substr(prefix.size());
	if (digits.size() < 2 || digits.back() != '\n')
		return false;
	digits.pop_back();
	if (digits.find_first_not_of("0123456789") != std::string::npos ||
	    (digits.size() > 1 && digits[0] == '0') || digits.size() > 10)
		return false;
	*v = std::stoll(digits);
	return true;
}

child_result
run_vmgauge(const std::vector<std::string> &arguments)
{
	std::vector<std::string> argv{"vmgauge"};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
	return run_child(VMGAUGE_PATH, argv, {});
}

/* The figure /proc/swaps gives, in whole percent; -1 with no swap. */
long long
proc_figure(const swap_totals &t)
{
	return t.size == 0 ? -1 : (long long)(t.used * 100 / t.size);
}

/*
 * One run of vmgauge between two readings of /proc/swaps, taken right
 * before and right after it: the machine's swap is the whole machine's,
 * and may move while the tool runs.
 */
struct bracketed_run {
	child_result run;
	long long before;
	long long after;
};

bracketed_run
run_bracketed(const std::vector<std::string> &arguments)
{
	bracketed_run b;
	b.before = proc_figure(read_proc_swaps());
	b.run = run_vmgauge(arguments);
	b.after = proc_figure(read_proc_swaps());
	return b;
}

/* The tool's figure within a point of the range the readings give. */
::testing::AssertionResult
within_bracket(long long got, const bracketed_run &b)
{
	long long lo = std::min(b.before, b.after), hi = std::max(b.before, b.after);
	if (lo >= 0 && got >= lo - 1 && got <= hi + 1)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "vmgauge said " << got <<
	    ", /proc/swaps " << b.before << " right before it and " << b.after <<
	    " right after";
}

TEST(RealKernel, AgreesWithProcSwaps)
{
	swap_totals t = read_proc_swaps();
	if (!t.readable)
		GTEST_SKIP() << "/proc/swaps cannot be read here";
	if (swap_in_use_required()) {
		ASSERT_GT(t.size, 0U) << "no swap configured";
		ASSERT_GT(t.used, 0U) << "no swap in use";
	}

	if (t.size == 0) {
		for (const std::vector<std::string> &a :
		    {std::vector<std::string>{}, {"-p"}, {"-x"}, {"--", "w"}}) {
			child_result got = run_vmgauge(a);
			EXPECT_EQ(got.out, "");
			EXPECT_EQ(got.err, "Sorry, kvm_getswapinfo said there is "
			    "0 swap available\n");
			EXPECT_EQ(got.status, 1);
		}
		return;
	}

	struct form {
		std::vector<std::string> args;
		const char *prefix;
	};
	for (const form &f : {form{{}, ""}, form{{"-p"}, "freebsd_swap_usage_percent "}}) {
		bracketed_run b = run_bracketed(f.args);
		ASSERT_EQ(b.run.status, 0) << b.run.err;
		EXPECT_EQ(b.run.err, "");
		long long got = -1;
		ASSERT_TRUE(parse_line(b.run.out, f.prefix, &got)) << "[" << b.run.out << "]";
		EXPECT_TRUE(within_bracket(got, b));
		if (swap_in_use_required()) {
			EXPECT_GT(got, 0) << b.run.out;
		}
		printf("/proc/swaps: %lld%% before, %lld%% after; vmgauge%s: %s",
		    b.before, b.after, f.args.empty() ? "" : " -p", b.run.out.c_str());
	}
}

/* The bracket: a point either side of the two readings, no more. */
TEST(RealKernel, BracketIsTheReadingsAndAPoint)
{
	const struct {
		long long got, before, after;
		bool within;
	} cases[] = {
		{25, 25, 25, true}, {24, 25, 25, true}, {26, 25, 25, true},
		{23, 25, 25, false}, {27, 25, 25, false},
		{35, 25, 35, true}, {30, 35, 25, true}, {36, 25, 35, true},
		{37, 25, 35, false}, {24, 35, 25, true}, {23, 35, 25, false},
		{0, -1, -1, false}, {0, -1, 0, false},
	};
	for (const auto &c : cases) {
		bracketed_run b{{}, c.before, c.after};
		EXPECT_EQ(bool(within_bracket(c.got, b)), c.within)
		    << c.got << " in " << c.before << ".." << c.after;
	}
}

/* The parser above takes the line exactly, or not at all. */
TEST(RealKernel, LineIsReadExactly)
{
	long long v = -1;
	EXPECT_TRUE(parse_line("37\n", "", &v));
	EXPECT_EQ(v, 37);
	EXPECT_TRUE(parse_line("0\n", "", &v));
	EXPECT_TRUE(parse_line("freebsd_swap_usage_percent 100\n",
	    "freebsd_swap_usage_percent ", &v));
	EXPECT_EQ(v, 100);
	for (const char *bad : {"37 x\n", "37", "37\n\n", " 37\n", "037\n",
	    "-1\n", "+1\n", "\n", "", "37\r\n", "99999999999\n"})
		EXPECT_FALSE(parse_line(bad, "", &v)) << "[" << bad << "]";
	EXPECT_FALSE(parse_line("freebsd_swap_usage_percent  37\n",
	    "freebsd_swap_usage_percent ", &v));
	EXPECT_FALSE(parse_line("37\n", "freebsd_swap_usage_percent ", &v));
}

/*
 * A real figure that cannot be written must not pass as written.  With
 * descriptor 1 closed, the kernel handle's own descriptor may take its
 * place; it is read-only, so the write still fails.  With no swap
 * there is no figure, and the zero-swap message alone must be said.
 */
TEST(RealKernel, UnwritableStandardOutputIsAFailure)
{
	swap_totals t = read_proc_swaps();
	if (swap_in_use_required()) {
		ASSERT_GT(t.size, 0U) << "no swap configured";
	} else if (!t.readable) {
		GTEST_SKIP() << "/proc/swaps cannot be read here";
	}
	struct sink_case {
		child_stdout where;
		const char *err;
	};
	const std::vector<sink_case> cases = {
		{child_stdout::closed,
		    "vmgauge: standard output: Bad file descriptor\n"},
		{child_stdout::dev_full,
		    "vmgauge: standard output: No space left on device\n"},
	};
	for (const sink_case &c : cases)
		for (const char *form : {"", "-p"}) {
			std::vector<std::string> argv{"vmgauge"};
			if (*form != '\0')
				argv.emplace_back(form);
			child_result got = run_child(VMGAUGE_PATH, argv, {},
			    c.where);
			SCOPED_TRACE(c.err);
			EXPECT_EQ(got.err, t.size != 0 ? c.err : "Sorry, "
			    "kvm_getswapinfo said there is 0 swap available\n");
			EXPECT_EQ(got.status, 1);
		}
}

}
