/* SPDX-License-Identifier: BSD-2-Clause */
/* Run a program as a child and collect all it says. */
#ifndef VMGAUGE_CHILD_PROCESS_H
#define VMGAUGE_CHILD_PROCESS_H

#include <string>
#include <vector>

struct child_result {
	std::string out;	/* standard output */
	std::string err;	/* standard error */
	int	status;		/* exit status, or 128 + signal */
};

/* Where the child's standard output goes. */
enum class child_stdout {
	pipe,			/* collected into out */
	closed,			/* no descriptor 1 at all */
	dev_full,		/* every write fails with ENOSPC */
	broken_pipe,		/* a pipe with no reader, SIGPIPE default */
	broken_pipe_ignored,	/* the same with SIGPIPE ignored */
};

/*
 * argv[0] is given by the caller, since the option parser's diagnostic
 * names it.  env is the child's whole environment.  A child still
 * running after seconds is killed, and the test fails, naming it; its
 * status is then 128 + SIGKILL.
 */
child_result run_child(const std::string &path,
    const std::vector<std::string> &argv,
    const std::vector<std::string> &env,
    child_stdout where = child_stdout::pipe, int seconds = 60);

#endif
