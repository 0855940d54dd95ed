/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * How the runner itself ends: 96 when it cannot set up the run, 97 when
 * the program makes a call the runner does not know or cannot answer
 * faithfully (never a silent ENOSYS).
 */
#ifndef RUNNER_EXIT_H
#define RUNNER_EXIT_H

#include <string>

constexpr int setup_failed = 96;
constexpr int unknown_call = 97;

/* "freebsd-runner: WHY" on standard error, and exit setup_failed. */
[[noreturn]] void die(const std::string &why);

#endif
