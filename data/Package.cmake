# The Debian package, made with `cpack -G DEB` in the build folder from what
# `cmake --install` installs (data/CMakeLists.txt).
set(CPACK_PACKAGE_NAME vornik)
set(CPACK_PACKAGE_VENDOR "Vornik")
set(CPACK_PACKAGE_CONTACT "Vornik developers <vornik@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record editors on a database table")
# CPack puts the summary above this as the description's first line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "vornikp opens two record-editor windows on the table Table1 of the\n"
       "database alias TEST_DB: by default a SQLite file in the user's data\n"
       "folder, or a PostgreSQL database that the user's alias file names.")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The libraries the program links come from dpkg-shlibdeps; the SQL drivers
# are plugins that Qt loads at run time, which it cannot see: SQLite for the
# default database, PostgreSQL for an alias that names a server.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
include(CPack)
