# The .deb's parts that differ from a plain CPack package: the systemd units'
# maintainer scripts and the architecture of a cross build.

# The units the package ships, from packaging/debian/systemd.
set(HALVANE_SYSTEMD_UNITS halvane-metrics-watch.service halvane-metrics.service halvane-metrics.timer)

# postinst, prerm and postrm for the units, as dh_installsystemd --no-enable
# writes them: every unit is stopped on removal and restarted on upgrade if it
# runs, and the units an administrator can enable (those with an [Install]
# section, as dh_installsystemd decides) keep their state through upgrades
# and lose their links on purge.
function(halvane_debian_unit_scripts)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/debian)
    set(all)
    set(enable)
    foreach(unit ${HALVANE_SYSTEMD_UNITS})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source}/systemd/${unit})
        file(STRINGS ${source}/systemd/${unit} install REGEX "^\\[Install\\]$")
        list(APPEND all "'${unit}'")
        if(install)
            list(APPEND enable "'${unit}'")
        endif()
    endforeach()
    list(JOIN all " " HALVANE_UNITS)
    list(JOIN enable " " HALVANE_ENABLE_UNITS)
    set(scripts)
    foreach(script postinst prerm postrm)
        configure_file(${source}/maintainer/${script}.in ${CMAKE_CURRENT_BINARY_DIR}/maintainer/${script} @ONLY
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        list(APPEND scripts ${CMAKE_CURRENT_BINARY_DIR}/maintainer/${script})
    endforeach()
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${scripts} PARENT_SCOPE)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE PARENT_SCOPE)
endfunction()

# The package's architecture and dependencies. A native build lets
# dpkg-shlibdeps find them. For a cross build it cannot: it would look up the
# cross C library (libc6-arm64-cross) instead of the target's libc6. The
# program links its C++ runtime in (console/CMakeLists.txt), so the C library
# is its only dependency, stated here; tests/packages/check_packages.sh checks
# it against the newest glibc symbol version the program uses.
set(HALVANE_CROSS_LIBC6_VERSION 2.36)
function(halvane_debian_architecture)
    if(HALVANE_DEB_ARCH)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${HALVANE_DEB_ARCH} PARENT_SCOPE)
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${HALVANE_CROSS_LIBC6_VERSION})" PARENT_SCOPE)
    else()
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON PARENT_SCOPE)
    endif()
endfunction()
