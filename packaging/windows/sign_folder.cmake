# Run by CPack once the Windows folder is installed (and stripped) into its
# staging folder, before it is zipped: signs its programs and libraries when
# scripts/package.sh signs (HALVANE_SIGN_PKCS12 and HALVANE_SIGN_PASSWORD_FILE
# set, or HALVANE_SIGN_SIGNATURES to attach a release's signatures), then
# keeps a copy of the folder as it is zipped, from which the MSI is made, so
# that both packages hold the same bytes. A signature's name is the file's
# path in the package, the package's folder first.
if((DEFINED ENV{HALVANE_SIGN_PKCS12} AND DEFINED ENV{HALVANE_SIGN_PASSWORD_FILE}) OR DEFINED ENV{HALVANE_SIGN_SIGNATURES})
    file(GLOB_RECURSE binaries LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/.."
         "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll")
    list(SORT binaries)
    execute_process(COMMAND bash "${CPACK_HALVANE_SIGN_SCRIPT}" -C "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/.." ${binaries}
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
set(kept "${CPACK_PACKAGE_DIRECTORY}/folder")
file(REMOVE_RECURSE "${kept}")
file(COPY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/" DESTINATION "${kept}")
