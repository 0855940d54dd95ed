# Cross-building vmgauge for FreeBSD 15.1 on amd64 from another system,
# with clang and lld:
#
#   FREEBSD_SYSROOT=/path/to/base cmake -S . -B build-freebsd \
#       -DCMAKE_TOOLCHAIN_FILE=cmake/freebsd-amd64.cmake
#
# FREEBSD_SYSROOT (the environment variable, or a cache variable of the
# same name) is an unpacked FreeBSD base.txz, or at least its usr/include.
# The C++ headers are the sysroot's own libc++ where it has them, else
# the build machine's (Debian: libc++-14-dev); vmgauge uses only the C
# library through them.
set(CMAKE_SYSTEM_NAME FreeBSD)
set(CMAKE_SYSTEM_VERSION 15.1)
set(CMAKE_SYSTEM_PROCESSOR amd64)

if(NOT FREEBSD_SYSROOT AND DEFINED ENV{FREEBSD_SYSROOT})
  set(FREEBSD_SYSROOT "$ENV{FREEBSD_SYSROOT}")
endif()
if(NOT FREEBSD_SYSROOT)
  message(FATAL_ERROR "FREEBSD_SYSROOT is not set: point it at an unpacked "
    "FreeBSD 15.1 amd64 base (base.txz), e.g. FREEBSD_SYSROOT=$HOME/freebsd-base")
endif()
if(NOT EXISTS "${FREEBSD_SYSROOT}/usr/include/sys/param.h")
  message(FATAL_ERROR "FREEBSD_SYSROOT=${FREEBSD_SYSROOT} holds no "
    "usr/include/sys/param.h: it is not a FreeBSD base")
endif()
set(FREEBSD_SYSROOT "${FREEBSD_SYSROOT}" CACHE PATH "The FreeBSD base to build against")
# try_compile projects read this file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FREEBSD_SYSROOT)
set(CMAKE_SYSROOT "${FREEBSD_SYSROOT}")

set(FREEBSD_TRIPLE x86_64-unknown-freebsd15.0)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${FREEBSD_TRIPLE})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${FREEBSD_TRIPLE})
# The build machine's own linker would not know FreeBSD's conventions.
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=lld)

if(NOT EXISTS "${FREEBSD_SYSROOT}/usr/include/c++/v1/__config")
  find_path(FREEBSD_LIBCXX_INCLUDE __config
    PATHS /usr/lib/llvm-14/include/c++/v1 /usr/include/c++/v1
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT FREEBSD_LIBCXX_INCLUDE)
    message(FATAL_ERROR "the FreeBSD base has no libc++ headers and none "
      "were found here (Debian: apt-get install libc++-14-dev)")
  endif()
  set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${FREEBSD_LIBCXX_INCLUDE}")
endif()

# A base with headers only cannot link the compiler checks' programs.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH "${FREEBSD_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
