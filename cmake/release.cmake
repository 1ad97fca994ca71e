# What a release ships besides the install: the .deb and .rpm (CPack), a
# statically linked Linux binary in a tarball, and a Windows zip. Every name
# carries the project's version.

set(CPACK_PACKAGE_NAME bin2load)
set(CPACK_PACKAGE_VENDOR "the bin2load developers")
set(CPACK_PACKAGE_CONTACT "bin2load developers <bin2load@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert raw memory images into memory load files")
set(CPACK_PACKAGE_DESCRIPTION "bin2load reads a raw memory image and writes a text memory
load file: a fixed header naming the memory instance, then one line
per 16-, 32- or 64-bit word holding its address and value in
hexadecimal, for preloading simulated memories.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB RPM)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "bin2load developers <bin2load@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Development/Tools")
set(CPACK_RPM_PACKAGE_URL https://example.org/bin2load)
set(CPACK_RPM_PACKAGE_SUMMARY "Convert raw memory images into memory load files")
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# rpm's build-id links would clash with any other package built the same way.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}
%define _build_id_links none")
# The folders that the system owns already.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/doc)
include(CPack)

set(release_folder_suffix "")
if(WIN32)
    set(release_folder_suffix windows-x86_64)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(release_folder_suffix linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(release_name bin2load-${PROJECT_VERSION}-${release_folder_suffix})

# Packs the files named after the arguments into ${release_name}.<extension>
# at the top of the build, inside a folder of that name.
function(add_release_archive target extension tar_flags format)
    set(archive ${CMAKE_BINARY_DIR}/${release_name}.${extension})
    set(folder ${CMAKE_BINARY_DIR}/${release_name})
    add_custom_command(OUTPUT ${archive}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy ${ARGN} ${folder}
        COMMAND ${CMAKE_COMMAND} -E tar ${tar_flags} ${archive} --format=${format} ${release_name}
        DEPENDS ${ARGN}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${archive})
endfunction()

# A binary that starts on any x86-64 Linux, however old its C library, or
# without one: the compute farms' older systems cannot run one linked
# against this machine's glibc.
option(BIN2LOAD_STATIC_TARBALL "Build a static bin2load and its release tarball" OFF)
if(BIN2LOAD_STATIC_TARBALL)
    add_executable(bin2load_static cli/main.cpp)
    target_link_libraries(bin2load_static PRIVATE cli)
    target_link_options(bin2load_static PRIVATE -static)
    set_target_properties(bin2load_static PROPERTIES
        OUTPUT_NAME bin2load
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/static
        POSITION_INDEPENDENT_CODE OFF)
    add_custom_command(TARGET bin2load_static POST_BUILD
        COMMAND ${CMAKE_STRIP} $<TARGET_FILE:bin2load_static>)
    add_release_archive(static_tarball tar.gz czf gnutar
        $<TARGET_FILE:bin2load_static> ${man_page}
        ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md)
endif()

# The Windows zip: the program (its runtimes linked in), the license, the
# README, and the manual page as plain text, for a system without man.
option(BIN2LOAD_WINDOWS_ZIP "Build the Windows release zip" OFF)
if(BIN2LOAD_WINDOWS_ZIP)
    find_program(NROFF nroff REQUIRED)
    set(manual_text ${CMAKE_BINARY_DIR}/bin2load.txt)
    add_custom_command(OUTPUT ${manual_text}
        COMMAND sh -c "'${NROFF}' -man -Tascii -c '${man_page}' | col -bx > '${manual_text}'"
        DEPENDS ${man_page}
        VERBATIM)
    add_custom_command(TARGET bin2load POST_BUILD
        COMMAND ${CMAKE_STRIP} $<TARGET_FILE:bin2load>)
    add_release_archive(windows_zip zip cf zip
        $<TARGET_FILE:bin2load> ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
        ${manual_text})
endif()
