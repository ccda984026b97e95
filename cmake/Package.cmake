# The Debian package (scripts/package.sh): the executable, the demo folder, the desktop entry, the
# file types it opens, its icon and manual page. The runtime libraries become package dependencies
# through dpkg-shlibdeps; what the program loads at run time (SQL drivers, translations, fonts, the
# platform plugins) is named by hand.

# `cmake --install` and cpack install what scripts/package.sh built, without building every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS vantaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/package/vantaro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/package/vantaro-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME vantaro.xml)
install(FILES ${PROJECT_SOURCE_DIR}/package/vantaro.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/package/vantaro.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vantaro developers <vantaro@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reporting tool for a hospital's SQL database")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Saved queries with a parameter panel, a result grid with printing and export, and banded reports\n with a preview, printing and a visual designer, on SQLite, PostgreSQL, MySQL/MariaDB or ODBC.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, libqt6sql6-psql, libqt6sql6-mysql, libqt6sql6-odbc, qt6-translations-l10n, fonts-arphic-uming, fonts-arphic-ukai, fonts-wqy-zenhei, fonts-liberation, fonts-dejavu-core, fontconfig")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, shared-mime-info, desktop-file-utils, cups-client")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
