# The 32-bit x86 build on an x86-64 Debian machine: the multilib compiler with -m32, and the
# i386 packages of the libraries (their pkg-config files and CMake packages). Floating point
# goes through SSE2, as on x86-64: the x87 unit's wider intermediate results would make the
# same doubles compare and round differently.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_ASM_FLAGS_INIT -m32)
# Line tables are debug information enough for the tests' stack traces.
set(CMAKE_C_FLAGS_RELWITHDEBINFO_INIT "-O2 -g1 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-O2 -g1 -DNDEBUG")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
