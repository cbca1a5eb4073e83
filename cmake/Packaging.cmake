# The Debian package: `cpack` in a build folder writes tessaly_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Marrowind")
set(CPACK_PACKAGE_CONTACT "Tessaly developers <tessaly@tessaly.example>" CACHE STRING
    "The package's maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find a phrase in the text of many PDF files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tessaly searches every PDF file on a list, or every PDF in a folder and the\n"
    "folders below it, for one phrase, and shows each occurrence with a short\n"
    "excerpt of the text around it. The results can be opened in the PDF viewer\n"
    "or exported as text or as a spreadsheet. The command-line tool\n"
    "tessaly-search runs the same search from a terminal.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tessaly.example/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# The converter and qpdf (which opens password-protected files) are separate
# programs and Qt loads its SQLite driver (for the text cache's index) as a
# plugin, so no library check can find any of them.
set(tessaly_depends "poppler-utils, poppler-data, qpdf, libqt6sql6-sqlite")
find_program(TESSALY_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TESSALY_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    # What dpkg-shlibdeps finds on Debian 12, for machines without dpkg-dev.
    string(PREPEND tessaly_depends
           "libc6, libgcc-s1, libstdc++6, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), "
           "libqt6widgets6 (>= 6.4), libqt6sql6 (>= 6.4), libxlsxwriter4, libminizip1, libzstd1, ")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${tessaly_depends}")
# Fonts with the metrics of the usual document fonts, xdg-open for opening
# the PDFs and the exported workbooks with their default applications, and
# Tesseract with its English data for reading scanned pages.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, xdg-utils, tesseract-ocr, tesseract-ocr-eng")

include(CPack)
