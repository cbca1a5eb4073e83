# Where `cmake --install` and the package put things.
#
# The program looks for its Samples folder and its optional files (Splash/,
# x/o.cjs, HAND-M.CUR, pdftotext64) in its own folder, so both executables and
# the samples share one private program folder and bin/ only holds links into
# it. The links do not move the program folder: Qt finds it from
# /proc/self/exe, which names the real file.
include(GNUInstallDirs)

set(TESSALY_INSTALL_PROGRAMDIR "lib/tessaly" CACHE STRING
    "The program folder under the install prefix: executables and Samples")

# Independent of the umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tessaly tessaly-search RUNTIME DESTINATION ${TESSALY_INSTALL_PROGRAMDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/Samples DESTINATION ${TESSALY_INSTALL_PROGRAMDIR})

# Relative links, so that the tree works wherever it is unpacked.
file(RELATIVE_PATH tessaly_bin_to_program /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${TESSALY_INSTALL_PROGRAMDIR})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/links)
foreach(program tessaly tessaly-search)
    file(CREATE_LINK ${tessaly_bin_to_program}/${program} ${CMAKE_BINARY_DIR}/links/${program}
         SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/links/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/data/tessaly.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/tessaly.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
