# Two Debian packages (scripts/package): orvandelquistram-agent holds the programs without Qt
# (the headless agent with its user service, the checker server, the command-line client when
# it is built) and the files they read; orvandelquistram holds the desktop program and
# depends on the first. Each carries the copyright file and changelog Debian asks for.

set(ORQ_AGENT_PACKAGE orvandelquistram-agent)
set(ORQ_DESKTOP_PACKAGE orvandelquistram)

find_program(ORQ_GZIP gzip)
set(ORQ_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${ORQ_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
  COMMAND ${ORQ_GZIP} -9nc ${CMAKE_SOURCE_DIR}/resources/debian/changelog > ${ORQ_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/debian/changelog VERBATIM)
add_custom_target(orq_debian_changelog ALL DEPENDS ${ORQ_CHANGELOG})

set(ORQ_PACKAGES ${ORQ_AGENT_PACKAGE})
set(ORQ_COMPONENTS agent)
if(TARGET orvandelquistram)
  list(APPEND ORQ_PACKAGES ${ORQ_DESKTOP_PACKAGE})
  list(APPEND ORQ_COMPONENTS desktop)
endif()
foreach(component ${ORQ_COMPONENTS})
  if(component STREQUAL "agent")
    set(package ${ORQ_AGENT_PACKAGE})
  else()
    set(package ${ORQ_DESKTOP_PACKAGE})
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/resources/debian/copyright ${ORQ_CHANGELOG}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ORQ_COMPONENTS})
set(CPACK_PACKAGE_NAME orvandelquistram)
set(CPACK_PACKAGE_VENDOR "Orvandelquistram")
set(CPACK_PACKAGE_CONTACT "${ORQ_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SOURCE orvandelquistram)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORQ_HOME_PAGE}")
# Libraries through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The summary is the first line; CPack indents every line of the rest.
set(ORQ_ABOUT "A local proxy server on one port that speaks HTTP, HTTPS (CONNECT), SOCKS4,
SOCKS4A, SOCKS5 and SOCKS5 with authentication, and sends every request through
a chain of remote proxies, with rotation and failover. It keeps a proxy list
with a proxy finder and a checker, edits chains, rewrites browser identity and
points browsers at itself.")

set(CPACK_DEBIAN_AGENT_PACKAGE_NAME ${ORQ_AGENT_PACKAGE})
set(CPACK_DEBIAN_AGENT_FILE_NAME DEB-DEFAULT)
set(CPACK_COMPONENT_AGENT_DESCRIPTION "proxy agent that sends requests through chains of proxies (headless)
${ORQ_ABOUT}

This package holds the agent without a window (orvandelquistram-agent) with
its systemd user service, the command-line client that steers it
(orvandelquistram-ctl) and the checker script as a small HTTP server
(orvandelquistram-checker). It needs no display and no Qt.")
# Countries for the checker server.
set(CPACK_DEBIAN_AGENT_PACKAGE_RECOMMENDS "tor-geoipdb")
set(CPACK_DEBIAN_AGENT_PACKAGE_SUGGESTS "geoip-database")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME ${ORQ_DESKTOP_PACKAGE})
set(CPACK_DEBIAN_DESKTOP_FILE_NAME DEB-DEFAULT)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "desktop proxy agent that sends requests through chains of proxies
${ORQ_ABOUT}

This package holds the desktop program with its window and tray icon
(orvandelquistram). The headless agent, the command-line client and the
checker server are in orvandelquistram-agent.")
# Qt's platform plugins are loaded at run time, so they are named here.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
  "${ORQ_AGENT_PACKAGE} (= ${PROJECT_VERSION}), qt6-qpa-plugins")
# The desktop's system proxy settings.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "gsettings-desktop-schemas")
include(CPack)
