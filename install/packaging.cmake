# Installing Morvanda, included by the top CMakeLists.txt once every program's target exists.
#
#   cmake --install <build> --prefix <dir>   the programs into <dir>/bin, their manual pages
#                                           into <dir>/share/man/man1, the user's guide into
#                                           <dir>/share/doc/morvanda (the help file goes to
#                                           <dir>/share/morvanda with the help's own rules)
#   cpack -G DEB  (in <build>)               the same as a Debian package, prefix /usr
#   cmake --build <build> --target dist      the DOS-style distribution directory <build>/dist:
#                                           INSTALL.EXE (built from INSTALL.SCR), RINGOT.COM,
#                                           MORVANDA.EXE, MORVANDA.HLP, MORVANDA.DOC
set(_pkg ${CMAKE_SOURCE_DIR}/install)

# The manual pages carry the project's version (@PROJECT_VERSION@ in their sources) and are
# installed compressed, as Debian keeps them; so are the package's changelog and copyright.
find_program(MORVANDA_GZIP gzip REQUIRED)
set(_pages "")
set(_man_out ${CMAKE_BINARY_DIR}/man)
# Compresses src into dst reproducibly (no name, no time stamp).
function(morvanda_gzip src dst)
  add_custom_command(OUTPUT ${dst}
    COMMAND ${MORVANDA_GZIP} -9 -n -c ${src} > ${dst}
    DEPENDS ${src}
    COMMENT "Compressing ${dst}"
    VERBATIM)
endfunction()
foreach(_prog morvanda ringot mvdb)
  if(TARGET ${_prog})
    install(TARGETS ${_prog} RUNTIME DESTINATION bin)
    configure_file(${_pkg}/man/${_prog}.1 ${_man_out}/${_prog}.1 @ONLY)
    morvanda_gzip(${_man_out}/${_prog}.1 ${_man_out}/${_prog}.1.gz)
    list(APPEND _pages ${_man_out}/${_prog}.1.gz)
    install(FILES ${_man_out}/${_prog}.1.gz DESTINATION share/man/man1)
  endif()
endforeach()
morvanda_gzip(${_pkg}/debian/changelog ${_man_out}/changelog.gz)
add_custom_target(morvanda_pages ALL DEPENDS ${_pages} ${_man_out}/changelog.gz)
install(FILES ${_pkg}/package/MORVANDA.DOC ${_pkg}/debian/copyright ${_man_out}/changelog.gz
        DESTINATION share/doc/morvanda)

# The distribution directory. MORVANDA.HLP comes from the help file's target when the tree
# has one (morvanda_help, writing ${MORVANDA_HELP_FILE}).
if(TARGET kitweave AND TARGET morvanda AND TARGET ringot)
  set(_dist_deps kitweave morvanda ringot)
  set(_help_arg "")
  if(TARGET morvanda_help AND DEFINED MORVANDA_HELP_FILE)
    list(APPEND _dist_deps morvanda_help)
    set(_help_arg -DHELP=${MORVANDA_HELP_FILE})
  endif()
  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -DKITWEAVE=$<TARGET_FILE:kitweave>
            -DSCRIPT=${_pkg}/package/INSTALL.SCR -DRINGOT=$<TARGET_FILE:ringot>
            -DMORVANDA=$<TARGET_FILE:morvanda> -DDOC=${_pkg}/package/MORVANDA.DOC ${_help_arg}
            -DOUT=${CMAKE_BINARY_DIR}/dist -P ${_pkg}/make_dist.cmake
    DEPENDS ${_dist_deps} ${_pkg}/package/INSTALL.SCR ${_pkg}/package/MORVANDA.DOC
    COMMENT "Laying out the distribution directory dist/"
    VERBATIM)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvanda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Morvanda maintainers <maintainers@morvanda.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal calendar for the text terminal, with notes, alarms and a phone list")
# The long description below the summary, in lines of at most 80 characters (Debian's rule).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Morvanda shows one month at a time as a grid of day cells with a running
clock, keeps a note for each day in its own database, prints holidays into
the cells, and offers a phone list, find, export, import, printing and
ranges of days. It hands alarms to its resident alarm program ringot.
mvdb checks, dumps and loads its database files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The run-time libraries the programs link against (ncursesw and the C++ run-time).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1, libstdc++6 (>= 12), libncursesw6 (>= 6), libtinfo6 (>= 6)")
include(CPack)
