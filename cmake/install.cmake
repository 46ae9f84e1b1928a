# What ships: the program, its manual page and the README, where GNUInstallDirs
# puts them; debian/ packages the same tree.
include(GNUInstallDirs)

install(TARGETS checkercube RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/checkercube.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
