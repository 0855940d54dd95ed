/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The kernel interfaces the swap sampler reads, from the base system:
 * libkvm for the swap summary, sysctl for the swap ceiling.
 */
#ifndef VMGAUGE_KERNEL_ACCESS_H
#define VMGAUGE_KERNEL_ACCESS_H

#include <sys/types.h>
#include <sys/sysctl.h>

#include <fcntl.h>
#include <kvm.h>

#endif
