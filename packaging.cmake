# A Debian package built by CPack. Configure with CMAKE_INSTALL_PREFIX=/usr and
# CMAKE_INSTALL_BINDIR=games (the "package" preset) to put the game where
# Debian puts its games.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME guessing-game)
set(CPACK_PACKAGE_VENDOR "The guessing-game developers")
set(CPACK_PACKAGE_CONTACT "The guessing-game developers <guessing-game@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Guess a secret number from 0 to 3 with at most three wrong guesses. The game reads whitespace-separated \\
guesses and answers from standard input, so it can be played at a terminal or driven by a script.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)
