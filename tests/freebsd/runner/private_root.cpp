/* SPDX-License-Identifier: BSD-2-Clause */
#include "private_root.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "elf_file.h"

namespace {

// Works out which files a program needs to run and builds a root directory holding just those.
// plan_root_files follows NEEDED names from the program through the library directories and
// records pairs of source path and path in the root. enter_private_root then copies the pairs into
// a tmpfs seen only in its own mount namespace and changes root into it. It alters the calling
// process for good, so main calls it in the forked child, before privileges are dropped. Failures
// come back as false with a message in err.
bool
exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string
basename_of(const std::string &path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool
copy_file(const std::string &from, const std::string &to, mode_t mode,
    std::string &err)
{
	std::ifstream in(from, std::ios::binary);
	std::ofstream out(to, std::ios::binary);
	out << in.rdbuf();
	// Closed before the test so that a failed flush, as on a full tmpfs, is caught.
	out.close();
	// The mode is set by chmod, since the stream creates the file with no execute bits. An empty
	// source also fails: inserting no characters sets the stream's failbit.
	if (!in || !out || chmod(to.c_str(), mode) == -1) {
		err = "cannot copy " + from + " into the root";
		return false;
	}
	return true;
}

bool
made(int r, const std::string &what, std::string &err)
{
	if (r == 0)
		return true;
	// errno is still that of the call whose result is r, so pass the call itself as the argument.
	err = what + ": " + std::strerror(errno);
	return false;
}

}

bool
plan_root_files(const struct root_plan &plan, struct root_files &root,
    std::string &err)
{
	std::vector<std::pair<std::string, std::string>> &files = root.files;
	std::vector<std::string> todo{plan.program}, seen;

	files.clear();
	if (!exists(plan.loader)) {
		err = "no loader at " + plan.loader;
		return false;
	}
	files.emplace_back(plan.loader, "/libexec/ld-elf.so.1");
	// "/home/u/prog" becomes "/prog" in the root.
	root.program = "/" + basename_of(plan.program);
	files.emplace_back(plan.program, root.program);
	// A worklist: each object popped may add the libraries it needs, until none is left.
	while (!todo.empty()) {
		std::string object = todo.back();
		std::vector<std::string> needed;
		todo.pop_back();
		if (!elf_needed(object, needed, err))
			return false;
		for (const std::string &name : needed) {
			bool found = false;
			for (const std::string &s : seen)
				found = found || s == name;
			if (found)
				continue;
			// Names are recorded once, so two objects needing libc.so.7 share one copy and
			// libraries that need each other do not loop forever.
			seen.push_back(name);
			for (const std::string &dir : plan.libdirs) {
				std::string path = dir;
				path += "/";
				path += name;
				if (exists(path)) {
					files.emplace_back(path, "/lib/" + name);
					todo.push_back(path);
					found = true;
					break;
				}
			}
			if (!found) {
				err = object;
				err += " needs ";
				err += name;
				err += ", which no library directory holds";
				return false;
			}
		}
	}
	return true;
}

bool
enter_private_root(const std::string &dir, const struct root_plan &plan,
    const struct root_files &root, std::string &err)
{
	// The order matters: the namespace comes first, then private propagation, so that the tmpfs
	// mount does not spread to the machine's own namespace.
	if (!made(unshare(CLONE_NEWNS), "unshare(CLONE_NEWNS)", err) ||
	    !made(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr),
	    "making / private", err) ||
	    !made(mount("vmgauge-runner", dir.c_str(), "tmpfs", 0, "mode=0755"),
	    "mounting a tmpfs on " + dir, err))
		return false;
	for (const char *d : {"/lib", "/libexec", "/dev"})
		if (!made(mkdir((dir + d).c_str(), 0755), std::string("mkdir ") + d, err))
			return false;
	// Copied before the chroot, while the source paths still resolve. The prefix test includes the
	// slash, so "/libexec/ld-elf.so.1" gets 0755 and only libraries get 0444.
	for (const auto &f : root.files)
		if (!copy_file(f.first, dir + f.second,
		    f.second.rfind("/lib/", 0) == 0 ? 0444 : 0755, err))
			return false;
	if (plan.dev_null &&
	    !made(mknod((dir + "/dev/null").c_str(), S_IFCHR | 0666, makedev(1, 3)),
	    "mknod /dev/null", err))
		return false;
	/* An empty file where the kernel's memory would be: only root may
	 * open it, which is all a run here may learn of it. */
	int fd = open((dir + "/dev/mem").c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
	if (fd == -1)
		return made(-1, "making /dev/mem", err);
	(void)close(fd);
	/* mknod and the tmpfs mode are subject to the umask. */
	(void)chmod((dir + "/dev/null").c_str(), 0666);
	// chroot leaves the working directory where it was, outside the new root; chdir brings it in.
	return made(chroot(dir.c_str()), "chroot " + dir, err) &&
	    made(chdir("/"), "chdir /", err);
}
