# Two builds of one commit give the same bytes, wherever and whenever they
# run. The one time a build records (the PE header's TimeDateStamp, the
# package archives' entry times, the bill of materials) is
# SOURCE_DATE_EPOCH: the caller's when set, else the last commit's time, else
# (a tree without git) midnight of the release's build date.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(HALVANE_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
    if(NOT HALVANE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${HALVANE_SOURCE_DATE_EPOCH}', not a count of seconds")
    endif()
else()
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
        OUTPUT_VARIABLE HALVANE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE git_status ERROR_QUIET)
    if(NOT git_status EQUAL 0 OR NOT HALVANE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        execute_process(COMMAND date -u -d "${HALVANE_BUILD_DATE} 00:00:00" +%s
            OUTPUT_VARIABLE HALVANE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    else()
        # A new commit configures again, so the time follows it.
        execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --absolute-git-dir
            OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(EXISTS "${git_dir}/logs/HEAD")
            set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
        endif()
    endif()
endif()
message(STATUS "SOURCE_DATE_EPOCH ${HALVANE_SOURCE_DATE_EPOCH}")
# For build steps that record it: rewritten only when it changes.
set(HALVANE_SOURCE_DATE_EPOCH_FILE ${CMAKE_BINARY_DIR}/generated/source-date-epoch.txt)
file(CONFIGURE OUTPUT ${HALVANE_SOURCE_DATE_EPOCH_FILE} CONTENT "${HALVANE_SOURCE_DATE_EPOCH}\n")

# Every link runs with it (mingw-w64's ld takes the PE TimeDateStamp from
# it); commands that link by hand put HALVANE_LINK_ENV in front.
set(HALVANE_LINK_ENV ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${HALVANE_SOURCE_DATE_EPOCH})
foreach(lang C CXX)
    set(CMAKE_${lang}_LINKER_LAUNCHER ${HALVANE_LINK_ENV})
endforeach()

# The checkout's path stays out of the objects (__FILE__, debug info). gcc
# tries the last map first: the build folder, which may lie inside the source.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
