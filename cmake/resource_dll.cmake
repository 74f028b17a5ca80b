# Resource-only libraries (the language libraries, test libraries): no code,
# no entry point, no imports; the linker script keeps only the resources (and
# an empty relocation section, so the loader may place it anywhere).
set(HALVANE_RESOURCE_ONLY_LD ${CMAKE_CURRENT_LIST_DIR}/resource_only.ld CACHE INTERNAL "")
# halvane_resource_dll_commands(NAME RC OUTPUT): the commands that compile RC
# and link it into OUTPUT, for a target that lists OUTPUT.
function(halvane_resource_dll_commands name rc output)
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/${name}.res.o)
    get_filename_component(output_dir ${output} DIRECTORY)
    get_filename_component(output_name ${output} NAME)
    add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_RC_COMPILER} -c 1252 -I${CMAKE_SOURCE_DIR} -O coff -i ${rc} -o ${obj}
        DEPENDS ${rc}
        COMMENT "Compiling the resources of ${name}")
    # Linked with the build's recorded time, and again when it changes. The
    # linker picks a library's image base from a hash of the output's name as
    # given, so it is linked in its folder under its bare name: a build
    # folder's path would otherwise change the library's bytes.
    file(MAKE_DIRECTORY ${output_dir})
    add_custom_command(OUTPUT ${output}
        COMMAND ${HALVANE_LINK_ENV} ${CMAKE_C_COMPILER} -nostdlib -shared -s -Wl,-e,0 -Wl,--enable-reloc-section ${HALVANE_WINDOWS_LINK_HARDENING}
                -Wl,-T,${HALVANE_RESOURCE_ONLY_LD} -o ${output_name} ${obj}
        WORKING_DIRECTORY ${output_dir}
        DEPENDS ${obj} ${HALVANE_RESOURCE_ONLY_LD} ${HALVANE_SOURCE_DATE_EPOCH_FILE}
        COMMENT "Linking the resource library ${name}")
endfunction()
# halvane_resource_dll(NAME RC OUTPUT): the same, built by a target NAME.
function(halvane_resource_dll name rc output)
    halvane_resource_dll_commands(${name} ${rc} ${output})
    add_custom_target(${name} ALL DEPENDS ${output})
endfunction()
