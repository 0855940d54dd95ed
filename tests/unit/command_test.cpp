/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * vmgauge end to end: the real main and sampler over the scripted
 * kernel of vmgauge-fake, run as a child process and checked byte for
 * byte.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "percent_cases.h"

namespace {

using args = std::vector<std::string>;

// What one run must produce, compared exactly: a missing newline in either stream is a failure
// too.
struct expected {
	std::string out;
	std::string err;
	int	status;
};

// The child's environment holds the scenario and the sanitizers' settings that run_child adds,
// nothing else from the test run. argv[0] is fixed to "vmgauge" because the expected option
// diagnostics begin with that name, whatever the path of the program.
child_result
run_fake(const std::string &scenario, const args &arguments,
    child_stdout where = child_stdout::pipe)
{
	args argv{"vmgauge"};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
	return run_child(VMGAUGE_FAKE_PATH, argv, {"VMGAUGE_FAKE=" + scenario},
	    where);
}

// Builds a line shaped like a shell command for failure messages, so that a failing case can be
// told from its neighbours in a table and run by hand. Quotes inside an argument are not escaped.
std::string
describe(const std::string &scenario, const args &arguments)
{
	std::string s = "VMGAUGE_FAKE='" + scenario + "' vmgauge";
	for (const std::string &a : arguments)
		s += " '" + a + "'";
	return s;
}

// The three expectations are non-fatal, so one run reports every difference in output, diagnostics
// and status, and the loops in the callers go on to their next case.
void
check(const std::string &scenario, const args &arguments,
    const expected &want)
{
	child_result got = run_fake(scenario, arguments);
	SCOPED_TRACE(describe(scenario, arguments));
	EXPECT_EQ(got.out, want.out);
	EXPECT_EQ(got.err, want.err);
	EXPECT_EQ(got.status, want.status);
}

constexpr const char *usage = "usage: vmgauge [-p]\n";
constexpr const char *zero_swap =
    "Sorry, kvm_getswapinfo said there is 0 swap available\n";

// The error text comes from strerror in the test process, so the expectation follows the C
// library's wording instead of fixing it here.
std::string
sysctl_failed(int error)
{
	return std::string("top: sysctl(vm.swap_maxpages...) failed: ") +
	    strerror(error) + "\n";
}

std::string
invalid(char option)
{
	return std::string("vmgauge: invalid option -- '") + option + "'\n" +
	    usage;
}

// Names no ceiling, and by itself must give 37: 37 * 100 / 100. Failure scenarios put one broken
// step in front of it, so that without that step the run would succeed.
constexpr const char *healthy_sample = "used=37 total=100";

expected
plain37()
{
	return {"37\n", "", 0};
}

expected
metric37()
{
	return {"freebsd_swap_usage_percent 37\n", "", 0};
}

/* Every way the sampler can fail, with what it must say. */
struct sampler_failure {
	std::string scenario;
	expected want;
};

// The table is shared by two tests: one runs it without arguments, the other crosses it with
// command lines. A new row is therefore run once by the first and once per command line by the
// second.
std::vector<sampler_failure>
sampler_failures()
{
	const std::string healthy = healthy_sample;
	/* libkvm's own words when it cannot open /dev/null, or read
	 * vm.dmmax for kvm_getswapinfo. */
	const std::string no_dev_null = std::string("kvm_open: /dev/null: ") +
	    strerror(ENOENT) + "\n";
	const std::string no_dmmax =
	    std::string("kvm_open: cannot read sysctl vm.dmmax:") + strerror(ENOENT) +
	    "\n";

	return {
	{"open=fail " + healthy, {"", no_dev_null, 255}},
	{"sysctl_errno=13 " + healthy, {"", sysctl_failed(EACCES), 1}},
	{"sysctl_errno=2 " + healthy, {"", sysctl_failed(ENOENT), 1}},
	{"sysctl_errno=12 " + healthy, {"", sysctl_failed(ENOMEM), 1}},
	{"sysctl_len=4 " + healthy,
	    {"", "top: sysctl(vm.swap_maxpages...) expected 8, got 4\n", 1}},
	{"sysctl_len=0 " + healthy,
	    {"", "top: sysctl(vm.swap_maxpages...) expected 8, got 0\n", 1}},
	{"sysctl_len=7 " + healthy,
	    {"", "top: sysctl(vm.swap_maxpages...) expected 8, got 7\n", 1}},
	{"swapinfo=-1 " + healthy,
	    {"", no_dmmax + "Sorry, kvm_getswapinfo returned -1\n", 1}},
	{"swapinfo=-2147483648 " + healthy,
	    {"", no_dmmax + "Sorry, kvm_getswapinfo returned -2147483648\n", 1}},
	{"used=0 total=0", {"", zero_swap, 1}},
	{"used=5 total=0 ceiling=0", {"", zero_swap, 1}},
	{"", {"", zero_swap, 1}},
	/* Success claimed, record left alone: it must read as empty. */
	{"fill=no", {"", zero_swap, 1}},
	{"swapinfo=3 fill=no", {"", zero_swap, 1}},
	/*
	 * Two or more steps would fail: the earliest one alone speaks,
	 * so the steps cannot be reordered unnoticed.
	 */
	{"open=fail sysctl_errno=13 swapinfo=-1 total=0",
	    {"", no_dev_null, 255}},
	{"sysctl_errno=13 swapinfo=-1", {"", sysctl_failed(EACCES), 1}},
	{"sysctl_errno=13 total=0", {"", sysctl_failed(EACCES), 1}},
	{"sysctl_errno=13 fill=no", {"", sysctl_failed(EACCES), 1}},
	{"sysctl_len=4 swapinfo=-1",
	    {"", "top: sysctl(vm.swap_maxpages...) expected 8, got 4\n", 1}},
	{"sysctl_len=4 total=0",
	    {"", "top: sysctl(vm.swap_maxpages...) expected 8, got 4\n", 1}},
	{"swapinfo=-5 total=0", {"", no_dmmax + "Sorry, kvm_getswapinfo returned -5\n", 1}},
	};
}

TEST(SamplerFailure, EachGivesItsOwnMessageAndStatus)
{
	for (const sampler_failure &f : sampler_failures())
		check(f.scenario, {}, f.want);
}

// The expected result stays the sampler's own even where the command line is wrong. With
// "open=fail" and "-x" the run must end with 255 and the kvm_open line, not with 1 and the usage
// text, which fixes sampling ahead of option parsing.
TEST(SamplerFailure, OutranksEveryCommandLine)
{
	const std::vector<args> command_lines = {
		{"-x"}, {"-p", "-x"}, {"-px"}, {"--bogus"}, {"-p"}, {"-pp"},
		{"word"}, {"--", "-x"},
	};
	for (const sampler_failure &f : sampler_failures())
		for (const args &a : command_lines)
			check(f.scenario, a, f.want);
}

// Only a negative return counts as failure. 0, 7 and the largest int must all leave the figure at
// 37, since it comes from the record and not from the return value.
TEST(SamplerFailure, SwapinfoResultIsNotUsedWhenNonNegative)
{
	check("swapinfo=0 " + std::string(healthy_sample), {}, plain37());
	check("swapinfo=7 " + std::string(healthy_sample), {"-p"}, metric37());
	check("swapinfo=2147483647 " + std::string(healthy_sample), {},
	    plain37());
}

// Sends the shared table through the whole program in both output forms. For 60 used of 80 with a
// ceiling of 50, the denominator is 50 and the output must be 6000 / 50 = 120, so a figure above
// 100 is valid.
TEST(Percentage, TruncatedOverTheSmallerOfTotalAndCeiling)
{
	for (const percent_case &c : percent_cases) {
		if (c.total == 0)	/* the zero-swap message instead */
			continue;
		// The ceiling is spelled out even when it is UINT64_MAX, so the scenario parser must
		// accept 18446744073709551615, one below the value that RejectsMalformedScenarios expects
		// it to refuse.
		std::string scenario = "used=" + std::to_string(c.used) +
		    " total=" + std::to_string(c.total) + " ceiling=" +
		    std::to_string(c.ceiling);
		std::string n = std::to_string(c.percent);
		check(scenario, {}, {n + "\n", "", 0});
		check(scenario, {"-p"},
		    {"freebsd_swap_usage_percent " + n + "\n", "", 0});
	}
}

struct scan_case {
	args	arguments;
	expected want;
};

// Options may be clustered or repeated, and one bad letter anywhere before scanning stops spoils
// the run: "-pxp" must fail at x and print no figure. "--p" is not a long option here; its second
// dash is read as the option letter, hence the '-' in the message.
TEST(OptionScanning, FollowsPosixGetopt)
{
	const std::vector<scan_case> cases = {
		{{}, plain37()},
		{{"-p"}, metric37()},
		{{"-pp"}, metric37()},
		{{"-p", "-p"}, metric37()},
		{{"-ppp", "-p", "-pp"}, metric37()},
		/* scanning stops at the first operand, a lone "-" or "--" */
		{{"word", "-p"}, plain37()},
		{{"word", "-x"}, plain37()},
		{{""}, plain37()},
		{{"-p", "word"}, metric37()},
		{{"-p", "word", "-x"}, metric37()},
		{{"-"}, plain37()},
		{{"-", "-p"}, plain37()},
		{{"-p", "-"}, metric37()},
		{{"-p", "-", "-x"}, metric37()},
		{{"--"}, plain37()},
		{{"--", "-p"}, plain37()},
		{{"--", "-x"}, plain37()},
		{{"-p", "--"}, metric37()},
		{{"-p", "--", "-x"}, metric37()},
		/* any other option is a usage error, before or after -p */
		{{"-x"}, {"", invalid('x'), 1}},
		{{"-p", "-x"}, {"", invalid('x'), 1}},
		{{"-px"}, {"", invalid('x'), 1}},
		{{"-xp"}, {"", invalid('x'), 1}},
		{{"-pxp"}, {"", invalid('x'), 1}},
		{{"-p", "-p", "-h"}, {"", invalid('h'), 1}},
		{{"-P"}, {"", invalid('P'), 1}},
		{{"--p"}, {"", invalid('-'), 1}},
		{{"--help"}, {"", invalid('-'), 1}},
		{{"-x", "--"}, {"", invalid('x'), 1}},
	};
	for (const scan_case &c : cases)
		check(healthy_sample, c.arguments, c.want);
}

// Calls run_child directly because run_fake would put a program name in front. The argument array
// handed to exec then holds nothing but its terminating null pointer.
TEST(OptionScanning, NoArgumentsAtAll)
{
	child_result got = run_child(VMGAUGE_FAKE_PATH, {},
	    {std::string("VMGAUGE_FAKE=") + healthy_sample});
	EXPECT_EQ(got.out, plain37().out);
	EXPECT_EQ(got.err, "");
	EXPECT_EQ(got.status, 0);
}

/* A lost figure must never end with status 0. */
TEST(Output, UnwritableStandardOutputFails)
{
	struct sink_case {
		child_stdout where;
		std::string err;
		int	status;
	};
	// With SIGPIPE ignored the write returns an error that the program can report, so a message
	// and status 1 are expected. With the default action the signal ends the process at the write,
	// so standard error stays empty and the status is 128 + 13 = 141.
	const std::vector<sink_case> cases = {
		{child_stdout::closed,
		    "vmgauge: standard output: Bad file descriptor\n", 1},
		{child_stdout::dev_full,
		    "vmgauge: standard output: No space left on device\n", 1},
		{child_stdout::broken_pipe_ignored,
		    "vmgauge: standard output: Broken pipe\n", 1},
		{child_stdout::broken_pipe, "", 128 + SIGPIPE},
	};
	for (const sink_case &c : cases)
		for (const args &a : {args{}, args{"-p"}}) {
			child_result got = run_fake(healthy_sample, a, c.where);
			// The trace shows the enumerator's position, counted from 0: dev_full appears as 2.
			SCOPED_TRACE(static_cast<int>(c.where));
			EXPECT_EQ(got.err, c.err);
			EXPECT_EQ(got.status, c.status);
		}
}

/* A child that hangs is killed at the bound and fails its test. */
TEST(ChildRunner, KillsAChildThatHangs)
{
	static child_result got;
	// The macro catches the failure that run_child records and requires its text to contain the
	// given string, so this test passes only if the timeout was reported. The bound of 1 s lies
	// far below the 30 s sleep.
	EXPECT_NONFATAL_FAILURE(got = run_child("/bin/sleep", {"sleep", "30"},
	    {}, child_stdout::pipe, 1),
	    "/bin/sleep 30: still running after 1 s, killed");
	EXPECT_EQ(got.status, 128 + SIGKILL);
}

/* A mistyped scenario must stop the run, never pass as a real one. */
TEST(FakeKernel, RejectsMalformedScenarios)
{
	// The long numbers lie one step outside their ranges: 4294967296 is UINT32_MAX + 1,
	// 18446744073709551616 is UINT64_MAX + 1, and the two swapinfo values lie just past the ends
	// of a 32-bit int. The last row has two good keys before a wrongly capitalised one, so a
	// parser that stopped early would be noticed.
	const std::vector<std::string> bad = {
		"bogus=1", "used", "used=", "used=abc", "used=-1",
		"total=4294967296", "ceiling=18446744073709551616",
		"sysctl_len=9", "sysctl_errno=0", "sysctl_errno=x",
		"open=yes", "fill=yes", "swapinfo=2147483648",
		"swapinfo=-2147483649", "used=1 total=2 Total=3",
	};
	for (const std::string &s : bad) {
		child_result got = run_fake(s, {"-p"});
		SCOPED_TRACE(s);
		EXPECT_EQ(got.out, "");
		// Status 99 is kept apart from the 1 and 255 expected of sampler failures, so a bad
		// scenario cannot be mistaken for one of them.
		EXPECT_EQ(got.status, 99);
		EXPECT_NE(got.err.find("VMGAUGE_FAKE"), std::string::npos);
	}
}

}
