# Programs that run on the build host while building (generators, the icon
# drawer). A native build makes them as ordinary targets; a cross build
# compiles them with the host's C++ compiler, found once here.
if(CMAKE_CROSSCOMPILING)
    find_program(HALVANE_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH
        DOC "C++ compiler for the programs that run on the build host")
    if(NOT HALVANE_HOST_CXX)
        message(FATAL_ERROR "No C++ compiler for the build host (c++, g++ or clang++) was found")
    endif()
endif()

# halvane_host_tool(NAME OUT_VAR SOURCES... [DEPENDS HEADERS...] [LIBS NAMES...]):
# builds the host program NAME from SOURCES (paths relative to the calling
# folder or absolute; the source tree is on the include path) and sets OUT_VAR
# to its path, for custom commands to run and depend on. A target NAME builds
# it. In a cross build, list in DEPENDS the headers the sources include (paths
# as for SOURCES). LIBS names the build host's libraries it links (z for
# -lz); they never reach the programs built for the target.
function(halvane_host_tool name out_var)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS;LIBS")
    set(sources)
    foreach(source ${arg_UNPARSED_ARGUMENTS})
        get_filename_component(source ${source} ABSOLUTE)
        list(APPEND sources ${source})
    endforeach()
    set(headers)
    foreach(header ${arg_DEPENDS})
        get_filename_component(header ${header} ABSOLUTE)
        list(APPEND headers ${header})
    endforeach()
    if(NOT CMAKE_CROSSCOMPILING)
        add_executable(${name} ${sources})
        target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
        halvane_warnings(${name})
        target_link_libraries(${name} PRIVATE ${arg_LIBS})
        set(${out_var} $<TARGET_FILE:${name}> PARENT_SCOPE)
        return()
    endif()
    set(program ${CMAKE_CURRENT_BINARY_DIR}/${name}-host)
    list(TRANSFORM arg_LIBS PREPEND -l)
    add_custom_command(OUTPUT ${program}
        COMMAND ${HALVANE_HOST_CXX} -std=c++17 -O2 -Wall -Wextra -I${CMAKE_SOURCE_DIR} -o ${program} ${sources} ${arg_LIBS}
        DEPENDS ${sources} ${headers}
        COMMENT "Building ${name} for the build host")
    add_custom_target(${name} DEPENDS ${program})
    set(${out_var} ${program} PARENT_SCOPE)
endfunction()
