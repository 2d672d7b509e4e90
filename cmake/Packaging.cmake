# What `cmake --install` puts in place, and the Debian package that `cpack -G DEB` makes of
# the same files: both programs, their manual pages, the licence and, with the desktop
# program, its menu entry, icon and AppStream metainfo.

set(VANTREL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Manual pages and the changelog carry the version and are installed gzipped, as Debian
# keeps them.
find_program(GZIP gzip REQUIRED)
set(VANTREL_GZIPPED)
function(vantrel_gzipped name)
  set(plain ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name})
  configure_file(${VANTREL_PACKAGING_DIR}/${name} ${plain} @ONLY)
  add_custom_command(
    OUTPUT ${plain}.gz
    COMMAND ${GZIP} -9 -n -f -k ${name}
    DEPENDS ${plain}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging
    COMMENT "Compressing ${name}")
  set(VANTREL_GZIPPED ${VANTREL_GZIPPED} ${plain}.gz PARENT_SCOPE)
endfunction()

vantrel_gzipped(vantrel-compare.1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/vantrel-compare.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(VANTREL_BUILD_GUI)
  vantrel_gzipped(vantrel.1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/vantrel.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
vantrel_gzipped(changelog)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel)
add_custom_target(vantrel_packaging_files ALL DEPENDS ${VANTREL_GZIPPED})

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel
        RENAME copyright)

if(VANTREL_BUILD_GUI)
  configure_file(${VANTREL_PACKAGING_DIR}/org.vantrel.Vantrel.metainfo.xml.in
                 ${CMAKE_CURRENT_BINARY_DIR}/org.vantrel.Vantrel.metainfo.xml @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/org.vantrel.Vantrel.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${VANTREL_PACKAGING_DIR}/vantrel.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/app.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME vantrel.svg)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vantrel developers")
set(CPACK_PACKAGE_CONTACT "The Vantrel developers <vantrel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compare two directory trees by names and file sizes")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Whatever the umask of the machine that builds it.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# After the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vantrel lists the directories that exist on one side only, the files that
exist on one side only, and the files whose byte sizes differ, for checking
that a copy or a backup is complete. Entries that cannot be read are named
with the system's reason. File contents are not compared.
.
The package holds the desktop program vantrel and the command line
vantrel-compare, which writes the same report.")
# The libraries the programs link, as dpkg-shlibdeps finds them; by hand only what nothing
# links: the plugins through which Qt draws the SVG pictures, which libqt6svg6 holds up to
# 6.7.2-4 (Debian 12) and qt6-svg-plugins from 6.7.2-5 on (Debian 13).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(VANTREL_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-svg-plugins | libqt6svg6 (<< 6.7.2-5~)")
  # Wayland without going through XWayland, and a font with the metrics of the one the
  # windows ask for.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-liberation")
endif()
# The date of every file in the package is SOURCE_DATE_EPOCH, by default the last commit's.
configure_file(${PROJECT_SOURCE_DIR}/cmake/PackageDate.cmake.in
               ${PROJECT_BINARY_DIR}/PackageDate.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/PackageDate.cmake)

include(CPack)
