# Real-mode MS-DOS programs (MZ executables) built with the system's gcc and g++ (Debian:
# gcc, g++ and g++-multilib, for the 32-bit headers). -m16 makes real-mode code that uses
# 32-bit operations with size prefixes (an 80386 or later); the program carries no C library
# and no libgcc, whose code is 32-bit code: the DOS platform layer supplies what is needed.
# The link (dos.cmake) uses our linker script, which writes the MZ header itself.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(ZAF_DOS ON)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)

# What every file of a DOS program is compiled with. No exceptions, no run-time type
# information, no thread-safe statics (there is one thread), no stack protector or position-
# independent code (nothing to support them), no unwind tables; 4-byte stack alignment.
# -ffreestanding: no function of the C library is assumed, nor expanded as a builtin.
set(ZAF_DOS_CODE_FLAGS "-m16 -march=i386 -ffreestanding -fno-pic -fno-pie -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${ZAF_DOS_CODE_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit")
set(CMAKE_C_FLAGS_INIT "${ZAF_DOS_CODE_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--no-check-sections -Wl,--gc-sections -Wl,--build-id=none")
# For the size: the DOS build is always optimised for it.
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os -DNDEBUG")

# Nothing to link against while CMake checks the compiler.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
