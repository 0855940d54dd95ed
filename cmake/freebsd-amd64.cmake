# SPDX-License-Identifier: BSD-2-Clause
# Cross-building vmgauge for FreeBSD on amd64 from another system, with
# clang and lld:
#
#   FREEBSD_SYSROOT=/path/to/base cmake -S . -B build-freebsd \
#       -DCMAKE_TOOLCHAIN_FILE=cmake/freebsd-amd64.cmake
#
# FREEBSD_SYSROOT (the environment variable, or a cache variable of the
# same name) is an unpacked FreeBSD base.txz, or at least its usr/include.
#
# The target release is the base's own: __FreeBSD_version in its
# usr/include/osreldate.h (1305000 builds for FreeBSD 13.5), or 15.1
# where the base's osreldate.h leaves the number to the compiler.
#
# The compiler follows the C++ headers.  A base with its own libc++
# (usr/include/c++/v1) is built with the clang and lld of that libc++'s
# major version, read from its _LIBCPP_VERSION, since an older clang
# cannot read newer libc++ headers (Debian: clang-19 lld-19 for
# FreeBSD 13.5's libc++ 19; 14.0's is 16, 14.1's and 14.2's 18).  A base with
# headers only is built with this machine's clang and libc++ headers
# (Debian: clang lld libc++-14-dev).  vmgauge uses only the C library
# through them.
set(CMAKE_SYSTEM_NAME FreeBSD)
set(CMAKE_SYSTEM_PROCESSOR amd64)

if(NOT FREEBSD_SYSROOT AND DEFINED ENV{FREEBSD_SYSROOT})
  set(FREEBSD_SYSROOT "$ENV{FREEBSD_SYSROOT}")
endif()
if(NOT FREEBSD_SYSROOT)
  message(FATAL_ERROR "FREEBSD_SYSROOT is not set: point it at an unpacked "
    "FreeBSD amd64 base (base.txz), e.g. FREEBSD_SYSROOT=$HOME/freebsd-base")
endif()
# A relative path is taken from where cmake was run; try_compile
# projects, which run elsewhere, get it absolute.
if(DEFINED ENV{PWD})
  get_filename_component(FREEBSD_SYSROOT "${FREEBSD_SYSROOT}" ABSOLUTE
    BASE_DIR "$ENV{PWD}")
else()
  get_filename_component(FREEBSD_SYSROOT "${FREEBSD_SYSROOT}" ABSOLUTE)
endif()
if(NOT EXISTS "${FREEBSD_SYSROOT}/usr/include/sys/param.h")
  message(FATAL_ERROR "FREEBSD_SYSROOT=${FREEBSD_SYSROOT} holds no "
    "usr/include/sys/param.h: it is not a FreeBSD base")
endif()
set(FREEBSD_SYSROOT "${FREEBSD_SYSROOT}" CACHE PATH "The FreeBSD base to build against")
# try_compile projects read this file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FREEBSD_SYSROOT)
set(CMAKE_SYSROOT "${FREEBSD_SYSROOT}")

# The release the base is: __FreeBSD_version is MMmmRRR.
file(STRINGS "${FREEBSD_SYSROOT}/usr/include/osreldate.h" _freebsd_version
  REGEX "^#define[ \t]+__FreeBSD_version[ \t]+[0-9]+")
if(_freebsd_version)
  string(REGEX REPLACE ".*[ \t]([0-9]+).*" "\\1" _freebsd_version
    "${_freebsd_version}")
  math(EXPR _major "${_freebsd_version} / 100000")
  math(EXPR _minor "${_freebsd_version} / 1000 % 100")
  set(FREEBSD_RELEASE "${_major}.${_minor}")
else()
  set(FREEBSD_RELEASE 15.1)
endif()
set(CMAKE_SYSTEM_VERSION ${FREEBSD_RELEASE})
set(FREEBSD_TRIPLE x86_64-unknown-freebsd${FREEBSD_RELEASE})
# Read back by tests/freebsd/cross_build.
set(FREEBSD_TRIPLE ${FREEBSD_TRIPLE} CACHE INTERNAL "The target triple")

set(_libcxx "${FREEBSD_SYSROOT}/usr/include/c++/v1")
if(EXISTS "${_libcxx}/__config")
  file(STRINGS "${_libcxx}/__config" _libcxx_version
    REGEX "^#[ \t]*define[ \t]+_LIBCPP_VERSION[ \t]+[0-9]+")
  string(REGEX REPLACE ".*[ \t]([0-9]+).*" "\\1" _libcxx_version
    "${_libcxx_version}")
  if(NOT _libcxx_version MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${_libcxx}/__config gives no _LIBCPP_VERSION")
  endif()
  math(EXPR _llvm "${_libcxx_version} / 10000")
  find_program(FREEBSD_CLANG NAMES clang-${_llvm}
    PATHS /usr/lib/llvm-${_llvm}/bin NO_CMAKE_FIND_ROOT_PATH)
  find_program(FREEBSD_CLANGXX NAMES clang++-${_llvm}
    PATHS /usr/lib/llvm-${_llvm}/bin NO_CMAKE_FIND_ROOT_PATH)
  find_program(FREEBSD_LLD NAMES ld.lld-${_llvm}
    PATHS /usr/lib/llvm-${_llvm}/bin NO_CMAKE_FIND_ROOT_PATH)
  if(NOT FREEBSD_CLANG OR NOT FREEBSD_CLANGXX OR NOT FREEBSD_LLD)
    message(FATAL_ERROR "the FreeBSD base's libc++ headers are version "
      "${_llvm}, which needs clang ${_llvm} and lld ${_llvm} (Debian: "
      "apt-get install clang-${_llvm} lld-${_llvm})")
  endif()
  set(_cxx_headers "${_libcxx}")
  set(_linker "-fuse-ld=lld --ld-path=${FREEBSD_LLD}")
else()
  find_program(FREEBSD_CLANG NAMES clang NO_CMAKE_FIND_ROOT_PATH)
  find_program(FREEBSD_CLANGXX NAMES clang++ NO_CMAKE_FIND_ROOT_PATH)
  find_program(FREEBSD_LLD NAMES ld.lld NO_CMAKE_FIND_ROOT_PATH)
  find_path(FREEBSD_LIBCXX_INCLUDE __config
    PATHS /usr/lib/llvm-14/include/c++/v1 /usr/include/c++/v1
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT FREEBSD_CLANG OR NOT FREEBSD_CLANGXX OR NOT FREEBSD_LLD OR
      NOT FREEBSD_LIBCXX_INCLUDE)
    message(FATAL_ERROR "the FreeBSD base has no libc++ headers, so this "
      "machine's clang, lld and libc++ headers are used, and they are not "
      "all here (Debian: apt-get install clang lld libc++-14-dev)")
  endif()
  set(_cxx_headers "${FREEBSD_LIBCXX_INCLUDE}")
  set(_linker "-fuse-ld=lld --ld-path=${FREEBSD_LLD}")
endif()

set(CMAKE_C_COMPILER ${FREEBSD_CLANG})
set(CMAKE_C_COMPILER_TARGET ${FREEBSD_TRIPLE})
set(CMAKE_CXX_COMPILER ${FREEBSD_CLANGXX})
set(CMAKE_CXX_COMPILER_TARGET ${FREEBSD_TRIPLE})
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${_cxx_headers}")
# The build machine's own linker would not know FreeBSD's conventions.
set(CMAKE_EXE_LINKER_FLAGS_INIT ${_linker})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${_linker})

# A base with headers only cannot link the compiler checks' programs.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH "${FREEBSD_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
