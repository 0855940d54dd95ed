/* SPDX-License-Identifier: BSD-2-Clause */
#include "elf_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include <elf.h>

namespace {

// Reads a 64-bit ELF file for its FreeBSD ABI tag and for the names of the libraries it needs.
// Each entry point loads the whole file into a string, has header_of check it, then walks the
// program headers; nothing is kept between calls. header_of must succeed before program_headers or
// file_offset runs, since they use the header's table offset without checking it again. A file
// that cannot be opened gives an empty image, which header_of turns down.
std::string
read_image(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)),
	    std::istreambuf_iterator<char>());
}

/* The ELF header of a 64-bit file whose program headers are all in it. */
bool
header_of(const std::string &image, Elf64_Ehdr &eh)
{
	if (image.size() < sizeof(eh) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
	    image[EI_CLASS] != ELFCLASS64)
		return false;
	// Structures are copied out, here and below, because an offset in the image need not be
	// aligned for them.
	std::memcpy(&eh, image.data(), sizeof(eh));
	return eh.e_phoff + static_cast<uint64_t>(eh.e_phnum) * sizeof(Elf64_Phdr) <=
	    image.size();
}

/* Its program headers, which header_of has found to be in it. */
std::vector<Elf64_Phdr>
program_headers(const std::string &image, const Elf64_Ehdr &eh)
{
	std::vector<Elf64_Phdr> phs(eh.e_phnum);

	for (size_t i = 0; i < phs.size(); i++)
		std::memcpy(&phs[i], image.data() + eh.e_phoff + i * sizeof(Elf64_Phdr),
		    sizeof(Elf64_Phdr));
	return phs;
}

/* The file offset of a virtual address, through the PT_LOAD segments. */
bool
file_offset(const std::string &image, const Elf64_Ehdr &eh, uint64_t vaddr,
    uint64_t &off)
{
	for (const Elf64_Phdr &ph : program_headers(image, eh)) {
		if (ph.p_type == PT_LOAD && vaddr >= ph.p_vaddr &&
		    vaddr < ph.p_vaddr + ph.p_filesz) {
			// With p_vaddr 0x2000 and p_offset 0x1000, address 0x2345 is at 0x1345 in the file. An
			// address past p_filesz has no bytes there, so it does not match.
			off = vaddr - ph.p_vaddr + ph.p_offset;
			return true;
		}
	}
	return false;
}

}

bool
elf_abi_tag(const std::string &path, long &tag)
{
	const std::string image = read_image(path);
	Elf64_Ehdr eh;

	if (!header_of(image, eh))
		return false;
	for (const Elf64_Phdr &ph : program_headers(image, eh)) {
		if (ph.p_type != PT_NOTE)
			continue;
		/* Notes: name size, desc size, type, then the name and the
		 * desc, each padded to 4 bytes. */
		for (uint64_t n = ph.p_offset; n + sizeof(Elf64_Nhdr) <= ph.p_offset + ph.p_filesz &&
		    n + sizeof(Elf64_Nhdr) <= image.size();) {
			Elf64_Nhdr nh;
			std::memcpy(&nh, image.data() + n, sizeof(nh));
			// For a name of 8 bytes and a desc of 4, the name is at n + 12, the desc at n + 20 and
			// the next note at n + 24.
			uint64_t name = n + sizeof(nh), desc = name + ((nh.n_namesz + 3) & ~3U);
			if (desc + nh.n_descsz > image.size())
				break;
			if (nh.n_type == 1 && nh.n_namesz == sizeof("FreeBSD") &&
			    std::memcmp(image.data() + name, "FreeBSD", sizeof("FreeBSD")) == 0 &&
			    nh.n_descsz == 4) {
				int32_t v;
				std::memcpy(&v, image.data() + desc, sizeof(v));
				tag = v;
				return true;
			}
			n = desc + ((nh.n_descsz + 3) & ~3U);
		}
	}
	return false;
}

bool
elf_needed(const std::string &path, std::vector<std::string> &needed,
    std::string &err)
{
	const std::string image = read_image(path);
	Elf64_Ehdr eh;

	needed.clear();
	if (!header_of(image, eh)) {
		err = path + ": not a 64-bit ELF file, or cut short";
		return false;
	}
	for (const Elf64_Phdr &ph : program_headers(image, eh)) {
		if (ph.p_type != PT_DYNAMIC)
			continue;
		// NEEDED values are offsets into the string table, held until the loop ends because
		// DT_STRTAB may come after them.
		std::vector<uint64_t> names;
		uint64_t strtab = 0, off;
		for (uint64_t d = ph.p_offset; d + sizeof(Elf64_Dyn) <= ph.p_offset + ph.p_filesz &&
		    d + sizeof(Elf64_Dyn) <= image.size(); d += sizeof(Elf64_Dyn)) {
			Elf64_Dyn dyn;
			std::memcpy(&dyn, image.data() + d, sizeof(dyn));
			if (dyn.d_tag == DT_NULL)
				break;
			if (dyn.d_tag == DT_NEEDED)
				names.push_back(dyn.d_un.d_val);
			else if (dyn.d_tag == DT_STRTAB)
				strtab = dyn.d_un.d_ptr;
		}
		// DT_STRTAB holds a virtual address, so it has to go through the segments to become a
		// place in the image.
		if (!file_offset(image, eh, strtab, off)) {
			err = path + ": no string table for its NEEDED names";
			return false;
		}
		for (uint64_t n : names) {
			if (off + n >= image.size()) {
				err = path + ": a NEEDED name past the end";
				return false;
			}
			// A name with no NUL of its own stops at the string's terminator.
			needed.push_back(image.c_str() + off + n);
		}
		return true;
	}
	err = path + ": not dynamically linked";
	return false;
}
