# What a release ships besides the install: the .deb and .rpm (CPack) and a
# tarball of the Linux program, or the Windows zip, each copied into dist/ at
# the top of the source tree, where SHA256SUMS lists every artefact. Every
# name carries the version and the architecture; every time stamped in them
# is SOURCE_DATE_EPOCH (see CMakeLists.txt), and archives list their files in
# one order with one owner, so that a commit rebuilt anywhere gives the same
# bytes.

set(release_dist ${PROJECT_SOURCE_DIR}/dist)
set(release_epoch $ENV{SOURCE_DATE_EPOCH})
if(NOT release_epoch)
    string(TIMESTAMP release_epoch "%s" UTC)
endif()

set(CPACK_PACKAGE_NAME bin2load)
set(CPACK_PACKAGE_VENDOR "the bin2load developers")
set(CPACK_PACKAGE_CONTACT "bin2load developers <bin2load@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert raw memory images into memory load files and back")
set(CPACK_PACKAGE_DESCRIPTION "bin2load reads a raw memory image and writes a text memory
load file: a fixed header naming the memory instance, then one line
per 16-, 32- or 64-bit word holding its address and value in
hexadecimal, for preloading simulated memories. load2bin reads such
a file, as bin2load writes it or as a simulation dumps it, back into
the image. Loaders for Icarus Verilog (VPI), Verilator (DPI-C) and
GHDL (VHPIDIRECT) preload and dump a simulated memory from such files.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB RPM)

# Debian's and RPM's names for the processor built for.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE aarch64)
else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE x86_64)
endif()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "bin2load developers <bin2load@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(BIN2LOAD_STATIC)
    # The programs need no shared library, not even the C library: lintian is
    # told why they are static, in the .deb alone (cmake/cpack_stage.cmake).
    # The simulators' loaders, which simulators load beside their own C and
    # C++ libraries, need those (glibc 2.14 on x86-64, 2.17 on aarch64; the
    # C++ library of GCC 7): written here, as dpkg-shlibdeps cannot read a
    # cross build's libraries.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
        set(oldest_glibc 2.17)
    else()
        set(oldest_glibc 2.14)
    endif()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libc6 (>= ${oldest_glibc}), libgcc-s1 (>= 3.0) | libgcc1 (>= 1:3.0), libstdc++6 (>= 7)")
    set(CPACK_BIN2LOAD_DEB_FILES
        "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides=share/lintian/overrides/bin2load")
else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# Debian's zsh looks for packages' completions in vendor-completions.
set(CPACK_BIN2LOAD_DEB_MOVES "share/zsh/site-functions=share/zsh/vendor-completions")

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
if(BIN2LOAD_STATIC)
    # rpm would read requirements from the binary's ELF sections, such as
    # rtld(GNU_HASH) for its hash table, which no static program needs, and
    # versions of glibc from the loaders' symbols. What the loaders need,
    # every system that runs a simulator has: the C and C++ libraries.
    set(CPACK_RPM_PACKAGE_AUTOREQ no)
    set(CPACK_RPM_PACKAGE_REQUIRES "libc.so.6()(64bit), libstdc++.so.6()(64bit)")
endif()
# The .rpm's changelog, from the same entries as the .deb's: each Debian
# entry ("  * ..." items, then " -- who  Day, DD Mon YYYY ...") becomes
# "* Day Mon DD YYYY who - version-1" and its items.
if(EXISTS ${CMAKE_BINARY_DIR}/changelog)
    file(STRINGS ${CMAKE_BINARY_DIR}/changelog debian_lines)
    set(rpm_changelog "")
    set(items "")
    foreach(line IN LISTS debian_lines)
        if(line MATCHES "^bin2load \\(([^)]+)\\)")
            set(entry_version ${CMAKE_MATCH_1})
        elseif(line MATCHES "^  \\* (.*)")
            string(APPEND items "- ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^    (.*)")
            string(APPEND items "  ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
            string(APPEND rpm_changelog "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} "
                   "${CMAKE_MATCH_5} ${CMAKE_MATCH_1} - ${entry_version}-1\n${items}\n")
            set(items "")
        endif()
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/rpm-changelog "${rpm_changelog}")
    set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/rpm-changelog)
endif()
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Development/Tools")
set(CPACK_RPM_PACKAGE_URL https://example.org/bin2load)
set(CPACK_RPM_PACKAGE_SUMMARY "Convert raw memory images into memory load files and back")
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# No build-id links, which would clash with any other package built the
# same way; the build host and time, and every file's time, from
# SOURCE_DATE_EPOCH; a gzip payload, which every rpm reads, down to the
# oldest systems'; the program is stripped already, by the strip of the
# processor built for, which rpm's own scripts would not use.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}
%define _build_id_links none
%define _buildhost reproducible
%define source_date_epoch_from_changelog 0
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _binary_payload w9.gzdio
%define __os_install_post %{nil}")
# The folders that the system owns already.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/doc /usr/share/lintian
    /usr/share/lintian/overrides /usr/share/bash-completion
    /usr/share/bash-completion/completions /usr/share/zsh /usr/share/zsh/site-functions
    /usr/share/fish /usr/share/fish/vendor_completions.d)

# The aarch64 release, made by the x86-64 one: a build of its own with the
# aarch64 toolchain, its end-to-end cases run under qemu by this build's
# tests before its packages are made beside this build's.
option(BIN2LOAD_RELEASE_AARCH64 "Build, test and pack the aarch64 release with this one" OFF)
if(BIN2LOAD_RELEASE_AARCH64)
    # Said at once, rather than after the x86-64 build, in the aarch64 one.
    find_program(BIN2LOAD_AARCH64_CXX aarch64-linux-gnu-g++)
    find_program(BIN2LOAD_QEMU_AARCH64 qemu-aarch64)
    if(NOT BIN2LOAD_AARCH64_CXX OR NOT BIN2LOAD_QEMU_AARCH64)
        message(FATAL_ERROR "The release for aarch64 needs its cross compiler and qemu "
            "(packages g++-aarch64-linux-gnu and qemu-user). Without them, "
            "`cmake --workflow --preset release-x86_64` makes the x86-64 release alone.")
    endif()
    include(ExternalProject)
    set(aarch64_build ${CMAKE_BINARY_DIR}/aarch64)
    ExternalProject_Add(release_aarch64
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${aarch64_build}
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/aarch64-linux-gnu.cmake
            -DCMAKE_BUILD_TYPE=Release -DBIN2LOAD_REQUIRE_TESTS=ON -DBIN2LOAD_HARDENED=ON
            -DBIN2LOAD_STATIC=ON -DBIN2LOAD_RELEASE=ON
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON)
    add_test(NAME aarch64:CommandLine
        COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${aarch64_build} -R "^(CommandLine|Load2bin)\\."
                --output-on-failure --no-tests=error)
    set(CPACK_BIN2LOAD_ALSO_PACK ${aarch64_build})
endif()

# CPack runs apart from this configure: it is told the epoch, where the
# packages go, and which other build's packages to make with its own.
set(CPACK_BIN2LOAD_EPOCH ${release_epoch})
set(CPACK_BIN2LOAD_DIST ${release_dist})
set(CPACK_BIN2LOAD_DIST_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/dist.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_stage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_to_dist.cmake)
include(CPack)

set(release_folder_suffix "")
if(WIN32)
    set(release_folder_suffix windows-x86_64)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(release_folder_suffix linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(release_name bin2load-${PROJECT_VERSION}-${release_folder_suffix})

# Folders the archives carry beside their files, as "source=name".
set(examples_folder ${PROJECT_SOURCE_DIR}/examples=examples)
set(completions_folder ${PROJECT_SOURCE_DIR}/packaging/completions=completions)
# The docs the README links, where it links them.
set(docs_folder ${PROJECT_SOURCE_DIR}/docs=docs)

# Packs the files named after FILES, and the folders named after FOLDERS, in
# a folder ${release_name}, into
# ${release_name}.<extension> at the top of the build, by `command` (run in
# the build folder with the folder's files, sorted, after it), then copies
# it into dist/. The files' times are the epoch.
function(add_release_archive target extension)
    cmake_parse_arguments(PARSE_ARGV 2 archive "" "" "COMMAND;FILES;FOLDERS")
    set(archive ${CMAKE_BINARY_DIR}/${release_name}.${extension})
    set(folder ${CMAKE_BINARY_DIR}/${release_name})
    set(members)
    foreach(file IN LISTS archive_FILES)
        if(file MATCHES "^\\$<TARGET_FILE:(.*)>$")
            set(name $<TARGET_FILE_NAME:${CMAKE_MATCH_1}>)
        else()
            get_filename_component(name ${file} NAME)
        endif()
        list(APPEND members ${release_name}/${name})
    endforeach()
    set(copy_folders)
    set(folder_sources)
    foreach(pair IN LISTS archive_FOLDERS)
        string(REPLACE "=" ";" pair ${pair})
        list(GET pair 0 source)
        list(GET pair 1 name)
        file(GLOB_RECURSE files RELATIVE ${source} ${source}/*)
        foreach(file IN LISTS files)
            get_filename_component(subfolder ${name}/${file} DIRECTORY)
            list(APPEND copy_folders
                COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/${subfolder}
                COMMAND ${CMAKE_COMMAND} -E copy ${source}/${file} ${folder}/${name}/${file})
            list(APPEND folder_sources ${source}/${file})
            list(APPEND members ${release_name}/${name}/${file})
        endforeach()
    endforeach()
    list(SORT members)
    add_custom_command(OUTPUT ${archive}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder} ${archive}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy ${archive_FILES} ${folder}
        ${copy_folders}
        COMMAND touch -h -d @${release_epoch} ${folder} ${members}
        COMMAND ${archive_COMMAND} ${members}
        COMMAND ${CMAKE_COMMAND} -DDIST=${release_dist} -DARTEFACTS=${archive}
                -P ${PROJECT_SOURCE_DIR}/cmake/dist.cmake
        DEPENDS ${archive_FILES} ${folder_sources}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${archive})
endfunction()

# The Linux programs by themselves, for any system, however old, and for
# those without rpm or dpkg: the same static binaries as the packages, and
# the simulators' loaders beside them.
if(BIN2LOAD_STATIC)
    find_program(TAR tar REQUIRED)
    add_release_archive(linux_tarball tar.gz
        COMMAND sh -c "'${TAR}' --owner=0 --group=0 --numeric-owner --mode=go-w,a+rX \
            --format=gnu -cf - \"$@\" | gzip -9n > '${release_name}.tar.gz'" tar
        FILES $<TARGET_FILE:bin2load> $<TARGET_FILE:load2bin> ${man_pages}
              ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
              ${BIN2LOAD_LOADER_FILES}
        FOLDERS ${examples_folder} ${completions_folder} ${docs_folder})
endif()

# The Windows zip: the programs (their runtimes linked in), the license, the
# README, and the manuals for Windows as plain text with CR LF line ends.
option(BIN2LOAD_WINDOWS_ZIP "Build the Windows release zip" OFF)
if(BIN2LOAD_WINDOWS_ZIP)
    find_program(ZIP zip REQUIRED)
    set(manual_texts)
    foreach(program IN LISTS programs)
        configure_file(${PROJECT_SOURCE_DIR}/man/${program}.windows.txt.in
                       ${CMAKE_BINARY_DIR}/${program}.txt @ONLY NEWLINE_STYLE CRLF)
        list(APPEND manual_texts ${CMAKE_BINARY_DIR}/${program}.txt)
    endforeach()
    # zip keeps local times: in UTC they are the epoch's everywhere. -X leaves
    # out owners and other times.
    add_release_archive(windows_zip zip
        COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -X -D -q ${release_name}.zip
        FILES $<TARGET_FILE:bin2load> $<TARGET_FILE:load2bin> ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/README.md ${manual_texts}
        FOLDERS ${examples_folder} ${docs_folder})
endif()
