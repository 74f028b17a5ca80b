# The Linux edition for 64-bit ARM machines, with Debian's cross compiler.
# There is no binfmt_misc handler here, so test programs run through QEMU's
# user-mode emulator, named explicitly, with the cross C library as its root
# (libc6-arm64-cross): ctest prefixes every test program with it, and the
# shell tests get a launcher that does the same (tests/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(HALVANE_CROSS_TRIPLET aarch64-linux-gnu)
# The Debian architecture: the hardening flags and the package follow it.
set(HALVANE_DEB_ARCH arm64)
set(CMAKE_C_COMPILER ${HALVANE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${HALVANE_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${HALVANE_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(HALVANE_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${HALVANE_QEMU_AARCH64} -L /usr/${HALVANE_CROSS_TRIPLET})
