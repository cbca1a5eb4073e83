# Where `cmake --install` and the Debian package put things: the programs in
# bin/, their data (the Samples folder) in share/tessaly, where DataFolder()
# finds it from the program's own folder; the menu entry, the icons, the
# AppStream data and the manual pages where desktops and man look for them.
set(TESSALY_APPSTREAM_ID example.tessaly.tessaly)

# Independent of the umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tessaly tessaly-search RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/Samples DESTINATION ${CMAKE_INSTALL_DATADIR}/tessaly)

install(FILES ${PROJECT_SOURCE_DIR}/data/tessaly.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${TESSALY_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/tessaly.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/tessaly.1 ${CMAKE_BINARY_DIR}/man/tessaly-search.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
