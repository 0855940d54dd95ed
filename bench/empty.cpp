/* SPDX-License-Identifier: BSD-2-Clause */
/* The floor: a program that does nothing, built as vmgauge is. */
int
main()
{
	return 0;
}
