# Hardening of everything built here, as users of each system expect it.
if(HALVANE_FUZZ)
    # The sanitizers bring their own checks; FORTIFY would get in their way.
    return()
endif()
if(WIN32)
    # Windows: a stack protector where gcc offers one, and programs and
    # libraries marked as aware of terminal servers (no compatibility shims
    # for a multi-user session). The 32-bit program may use up to 4 GB of
    # address space on a 64-bit Windows.
    # The protector's guard comes from platform/stack_guard.cpp in every
    # target made after this, not from libssp (see there why); made first,
    # it is itself built without the protector.
    add_library(halvane_stack_guard STATIC ${CMAKE_SOURCE_DIR}/platform/stack_guard.cpp)
    target_link_libraries(halvane_stack_guard INTERFACE advapi32)
    halvane_warnings(halvane_stack_guard)
    link_libraries(halvane_stack_guard)
    add_compile_options(-fstack-protector-strong)
    add_link_options(-fstack-protector-strong -Wl,--tsaware)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-Wl,--large-address-aware>)
    endif()
    set(HALVANE_WINDOWS_LINK_HARDENING -Wl,--tsaware)
    return()
endif()
# Linux: the flags Debian builds its packages with (stack protector,
# FORTIFY, format checks, read-only relocations bound at start), all of them.
# The optimisation and debug flags stay the build type's.
find_program(HALVANE_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT HALVANE_DPKG_BUILDFLAGS)
    message(WARNING "dpkg-buildflags not found (dpkg-dev): building without Debian's hardening flags")
    return()
endif()
# A cross build asks for the flags of the architecture it builds for.
set(deb_host_arch)
if(HALVANE_DEB_ARCH)
    set(deb_host_arch DEB_HOST_ARCH=${HALVANE_DEB_ARCH})
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${deb_host_arch} ${HALVANE_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O[0-9s]?|g[0-9]?)$")
    if(kind STREQUAL LDFLAGS)
        add_link_options(${flags})
    else()
        add_compile_options(${flags})
    endif()
endforeach()
# Stack clash protection, which newer Debian releases add as well. (Their
# control-flow protection is left out: Debian 12's C start files carry no
# CET note, so the linker drops it from any program built here.)
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fstack-clash-protection HALVANE_HAS_STACK_CLASH_PROTECTION)
if(HALVANE_HAS_STACK_CLASH_PROTECTION)
    add_compile_options(-fstack-clash-protection)
endif()
