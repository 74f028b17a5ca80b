# halvane_delay_import(TARGET DLL NAME...): TARGET, and whatever links it,
# imports these functions of the system library DLL for delayed loading:
# the library is loaded at the first call (by name, so from the system
# folder, as the program restricts its search), not at every start.
# A delay-import library is made for it with dlltool from a .def of these
# functions alone; a function not listed links through DLL's ordinary
# import library, loaded at start.
#
# The 32-bit program imports them at start as before: there, under 32-bit
# Wine, its first save dialog through a delayed comdlg32 never opened.
function(halvane_delay_import target dll)
    get_filename_component(stem ${dll} NAME_WE)
    if(HALVANE_BITS EQUAL 32)
        target_link_libraries(${target} PUBLIC ${stem})
        return()
    endif()
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${stem}_delay.def)
    set(lib ${CMAKE_CURRENT_BINARY_DIR}/lib${stem}_delay.a)
    set(text "LIBRARY ${dll}\nEXPORTS\n")
    foreach(entry ${ARGN})
        string(APPEND text "    ${entry}\n")
    endforeach()
    file(WRITE ${def}.new "${text}")
    configure_file(${def}.new ${def} COPYONLY)  # remade only when it changes
    add_custom_command(OUTPUT ${lib}
        COMMAND ${HALVANE_MINGW_PREFIX}-dlltool -m ${HALVANE_DLLTOOL_MACHINE} -d ${def} -D ${dll} -y ${lib}
        DEPENDS ${def}
        COMMENT "Making the delay-import library of ${dll}")
    add_custom_target(${stem}_delay DEPENDS ${lib})
    add_dependencies(${target} ${stem}_delay)
    target_link_libraries(${target} PUBLIC ${lib})
endfunction()
