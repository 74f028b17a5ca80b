# Run by CPack once the Windows folder is installed (and stripped) into its
# staging folder, before it is zipped: signs its programs and libraries when
# scripts/package.sh signs (HALVANE_SIGN_PKCS12 and HALVANE_SIGN_PASSWORD_FILE
# set), then keeps a copy of the folder as it is zipped, from which the MSI is
# made, so that both packages hold the same bytes.
if(DEFINED ENV{HALVANE_SIGN_PKCS12} AND DEFINED ENV{HALVANE_SIGN_PASSWORD_FILE})
    file(GLOB_RECURSE binaries LIST_DIRECTORIES false
         "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll")
    list(SORT binaries)
    execute_process(COMMAND bash "${CPACK_HALVANE_SIGN_SCRIPT}" ${binaries} COMMAND_ERROR_IS_FATAL ANY)
endif()
set(kept "${CPACK_PACKAGE_DIRECTORY}/folder")
file(REMOVE_RECURSE "${kept}")
file(COPY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/" DESTINATION "${kept}")
