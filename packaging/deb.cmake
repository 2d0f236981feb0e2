# The Debian package, made by CPack's DEB generator from this build (./dev package).
foreach(tool dpkg dpkg-deb dpkg-shlibdeps lintian gzip)
    string(TOUPPER "KESTRIX_${tool}" var)
    string(REPLACE "-" "_" var "${var}")
    find_program(${var} ${tool} REQUIRED)
endforeach()
if(NOT KESTRIX_RSVG_CONVERT)
    message(FATAL_ERROR "KESTRIX_PACKAGE: the icons need rsvg-convert (Debian's librsvg2-bin)")
endif()

file(REAL_PATH "${KESTRIX_LOADER}" loader)
file(REAL_PATH "${KESTRIX_SIMHANDHELD_PATH}" simhandheld)
file(REAL_PATH "${PROJECT_SOURCE_DIR}/tools/bjavaloader-adapter" adapter)
set(summary "save a handheld's screen as the next numbered JPEG")
set(about [=[
Kestrix runs the command-line loader of a BlackBerry handheld plugged in by
USB, which writes the device's screen as a bitmap; Kestrix previews it and
saves it as the next numbered JPEG in the folder you chose, never replacing a
file. The folder, the name and the number are kept for the next start. The
window is in Simplified Chinese.
]=])
if(loader STREQUAL simhandheld)
    set(name kestrix-demo)
    set(describes "simulated handheld")
    set(other kestrix)
    string(APPEND summary " (demo)")
    string(APPEND about [=[

This demonstration build embeds a simulated handheld in place of a device's
loader: each capture saves a made-up 480 x 360 screen showing the time, so it
works with no device at all. For real handhelds, install the kestrix package
instead.]=])
else()
    set(name kestrix)
    set(other kestrix-demo)
    if(loader STREQUAL adapter)
        set(describes "adapter for bjavaloader")
        set(barry ON)
        string(APPEND about [=[

This build embeds an adapter for bjavaloader, the loader for these handhelds
on Linux, from the Barry tools, and brings Barry's bjavaloader and bidentify
(GPL-2+) with it, built from the source it ships, so that a real device is
captured with nothing more to install. They live in /usr/lib/kestrix, where
only Kestrix looks: a Barry installed elsewhere is left alone.]=])
    else()
        get_filename_component(loader_name "${loader}" NAME)
        set(describes "loader program ${loader_name}")
        string(APPEND about "\nThis build embeds the loader program ${loader_name}.")
    endif()
endif()

execute_process(COMMAND ${KESTRIX_DPKG} --print-architecture
    OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrix developers")
set(CPACK_PACKAGE_CONTACT "${KESTRIX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${summary}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr) # the adapter looks for bjavaloader under it
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME ${name}_${PROJECT_VERSION}_${arch}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${arch})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${about}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's Chinese texts need a CJK font, and Qt's own texts Qt's Chinese catalogue;
# shlibdeps cannot know that.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-translations-l10n")
# Both packages are the same program, with a different loader inside.
set(CPACK_DEBIAN_PACKAGE_CONFLICTS ${other})
set(CPACK_DEBIAN_PACKAGE_REPLACES ${other})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian wants the copyright, a changelog and a manual page, compressed reproducibly.
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/${name})
configure_file(changelog.in changelog @ONLY)

# Barry's bjavaloader and bidentify, built from the project's copy of Barry's source with
# the distribution's flags and libbarry linked in, so they need only Debian's own libraries.
# The adapter finds them at a fixed place, since it runs from a temporary folder.
set(KESTRIX_COPYRIGHT_BARRY)
if(barry)
    file(GLOB barry_source ${PROJECT_SOURCE_DIR}/third_party/barry/barry-*.tar.gz)
    list(LENGTH barry_source count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "third_party/barry must hold one Barry tarball, not: ${barry_source}")
    endif()
    # Kestrix's changes to it, applied by the build script: part of the programs' source.
    file(GLOB barry_patches ${PROJECT_SOURCE_DIR}/third_party/barry/kestrix-*.patch)
    set(barry_dir lib/kestrix)
    file(STRINGS ${adapter} packaged REGEX "^packaged=")
    if(NOT packaged STREQUAL "packaged=${CPACK_PACKAGING_INSTALL_PREFIX}/${barry_dir}/bjavaloader")
        message(FATAL_ERROR "the adapter looks for the package's bjavaloader at '${packaged}', "
            "not at ${CPACK_PACKAGING_INSTALL_PREFIX}/${barry_dir}/bjavaloader")
    endif()
    set(barry_prefix ${CMAKE_CURRENT_BINARY_DIR}/barry)
    set(barry_tools ${barry_prefix}/bin/bjavaloader ${barry_prefix}/bin/bidentify)
    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
        string(JOIN " " flags ${${kind}})
        list(APPEND barry_flags "${kind}=${flags}")
    endforeach()
    add_custom_command(OUTPUT ${barry_tools}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${barry_prefix}
        COMMAND ${CMAKE_COMMAND} -E env ${barry_flags}
                sh ${PROJECT_SOURCE_DIR}/tools/build-bjavaloader.sh --static ${barry_source} ${barry_prefix}
        DEPENDS ${barry_source} ${barry_patches} ${PROJECT_SOURCE_DIR}/tools/build-bjavaloader.sh
        COMMENT "Building bjavaloader and bidentify from Barry's source"
        VERBATIM)
    add_custom_target(kestrix_barry ALL DEPENDS ${barry_tools})
    install(PROGRAMS ${barry_tools} DESTINATION ${barry_dir})
    # What the GPL asks to go with them: their complete source (the tarball and our patches to
    # it) and the script that built them, which finds the patches beside itself.
    set(barry_docdir ${docdir}/barry)
    install(FILES ${barry_source} ${barry_patches} ${PROJECT_SOURCE_DIR}/tools/build-bjavaloader.sh
        ${PROJECT_SOURCE_DIR}/third_party/barry/README.md DESTINATION ${barry_docdir})
    get_filename_component(KESTRIX_BARRY_TARBALL ${barry_source} NAME)
    set(KESTRIX_BARRY_DIR ${CPACK_PACKAGING_INSTALL_PREFIX}/${barry_dir})
    set(KESTRIX_BARRY_DOCDIR ${CPACK_PACKAGING_INSTALL_PREFIX}/${barry_docdir})
    file(READ copyright-barry.in KESTRIX_COPYRIGHT_BARRY)
    string(CONFIGURE "${KESTRIX_COPYRIGHT_BARRY}" KESTRIX_COPYRIGHT_BARRY @ONLY)
    string(STRIP "${KESTRIX_COPYRIGHT_BARRY}" KESTRIX_COPYRIGHT_BARRY)
    string(PREPEND KESTRIX_COPYRIGHT_BARRY "\n")
    string(APPEND KESTRIX_COPYRIGHT_BARRY "\n")
endif()
# One paragraph after another, whether Barry's are there or not.
file(READ copyright.in copyright)
string(CONFIGURE "${copyright}" copyright @ONLY)
string(REGEX REPLACE "\n\n\n+" "\n\n" copyright "${copyright}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright "${copyright}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS copyright.in copyright-barry.in)
configure_file(${PROJECT_SOURCE_DIR}/resources/kestrix.1 kestrix.1 @ONLY)
add_custom_command(OUTPUT changelog.gz kestrix.1.gz
    COMMAND ${KESTRIX_GZIP} -9nfk changelog kestrix.1
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog ${CMAKE_CURRENT_BINARY_DIR}/kestrix.1
    VERBATIM)
add_custom_target(kestrix_package_docs ALL DEPENDS changelog.gz kestrix.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${docdir})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# CPack strips the binaries; Debian's packages also drop the compiler's notes.
set(binaries ${CMAKE_INSTALL_BINDIR}/kestrix)
if(barry)
    list(APPEND binaries ${barry_dir}/bjavaloader ${barry_dir}/bidentify)
endif()
foreach(binary IN LISTS binaries)
    install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${binary}\" COMMAND_ERROR_IS_FATAL ANY)")
endforeach()

# Built, then checked as a user's system would take it.
set(deb ${CPACK_PACKAGE_DIRECTORY}/${CPACK_DEBIAN_FILE_NAME})
add_test(NAME package_deb
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(package_deb PROPERTIES FIXTURES_SETUP deb)
add_test(NAME package_contents COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/check-contents.sh
    ${deb} ${name} ${PROJECT_VERSION} "${describes}" ${PROJECT_SOURCE_DIR}/resources)
add_test(NAME package_lintian COMMAND ${KESTRIX_LINTIAN} --fail-on error --display-info ${deb})
add_test(NAME package_installed_startup
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/check-installed.sh ${deb})
set_tests_properties(package_contents package_lintian package_installed_startup PROPERTIES
    FIXTURES_REQUIRED deb TIMEOUT 300)
set_tests_properties(package_deb package_contents package_lintian package_installed_startup
    PROPERTIES LABELS "package")

# The package with Barry's tools, installed by apt into a fresh Debian 12 root, captures the
# fake handheld there (root only; the base root is cached, the first run makes it).
if(barry)
    set(KESTRIX_FAKEBERRY_DIR "${PROJECT_SOURCE_DIR}/../shared/fakeberry" CACHE PATH
        "The fake handheld, for the package's fresh-install check")
    add_test(NAME package_fresh_install
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-fresh-install.sh ${deb} ${KESTRIX_FAKEBERRY_DIR})
    set_tests_properties(package_fresh_install PROPERTIES
        FIXTURES_REQUIRED deb TIMEOUT 1200 SKIP_RETURN_CODE 77 LABELS "package")
endif()
