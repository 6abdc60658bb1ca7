# The Debian packages, made with `cpack -G DEB` in the build folder from what
# `cmake --install` installs (data/CMakeLists.txt): one per install
# component, so that each package holds exactly its component's files.
#   vornik      the program (component "program")
#   vornik-dev  the framework for editors of one's own: headers, static
#               libraries, CMake package, pkg-config file (component "dev")
set(CPACK_PACKAGE_NAME vornik)
set(CPACK_PACKAGE_VENDOR "Vornik")
set(CPACK_PACKAGE_CONTACT "Vornik developers <vornik@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record editors on a database table")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

# CPack puts the summary above each description as its first line.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME vornik)
string(CONCAT CPACK_DEBIAN_PROGRAM_DESCRIPTION
       "vornikp opens two record-editor windows on the table Table1 of the\n"
       "database alias TEST_DB: by default a SQLite file in the user's data\n"
       "folder, or a PostgreSQL database that the user's alias file names.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION database)
# The libraries the program links come from dpkg-shlibdeps; the SQL drivers
# are plugins that Qt loads at run time, which it cannot see: SQLite for the
# default database, PostgreSQL for an alias that names a server.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "libqt6sql6-psql")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME vornik-dev)
string(CONCAT CPACK_DEBIAN_DEV_DESCRIPTION
       "The framework that vornikp is written on, for record editors of one's\n"
       "own: the headers and static libraries of the base form and its\n"
       "component library, their CMake package (find_package(Vornik)) and\n"
       "their pkg-config file (vornik).")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# Static libraries: nothing for dpkg-shlibdeps. A consumer links what they
# use, which the CMake package and the pkg-config file look for: Qt 6,
# SQLite and libpq, with their headers and CMake or pkg-config files; the
# Qt SQL drivers are the program's to load, as for vornikp.
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "qt6-base-dev, libsqlite3-dev, libpq-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "libqt6sql6-sqlite, cmake | pkgconf")
include(CPack)
