# Libraries of the platform backends and OS services, linked into mvn_core.
if(WIN32)
  target_compile_definitions(mvn_core PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(mvn_core PUBLIC ole32 shell32 advapi32 user32 gdi32 shcore uuid)
  # Updater: HTTP, minisign verification, zip archives; the installer kind this build is packaged as.
  set(MVN_PACKAGE_KIND "nsis" CACHE STRING "Installer kind the Windows build is packaged as (nsis or msi)")
  target_compile_definitions(mvn_core PRIVATE MVN_PACKAGE_KIND="${MVN_PACKAGE_KIND}")
  target_link_libraries(mvn_core PUBLIC winhttp gcrypt gpg-error ws2_32 z)
else()
  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)
  pkg_check_modules(MVN_GUI REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libnotify)
  target_link_libraries(mvn_core PUBLIC PkgConfig::MVN_GUI Threads::Threads)
  # Updater: minisign verification; HTTP and zip archives by their headers only: the updater
  # loads libcurl and libzip when it first uses them (src/os/shared_library_posix.hpp).
  pkg_check_modules(MVN_UPDATER REQUIRED IMPORTED_TARGET libgcrypt)
  pkg_check_modules(MVN_LOADED_LATER REQUIRED libcurl libzip)
  target_link_libraries(mvn_core PUBLIC PkgConfig::MVN_UPDATER ${CMAKE_DL_LIBS})
  target_include_directories(mvn_core SYSTEM PRIVATE ${MVN_LOADED_LATER_INCLUDE_DIRS})
  target_compile_options(mvn_core PRIVATE ${MVN_LOADED_LATER_CFLAGS_OTHER})
endif()

# Not in the sanitizer tree (MVN_FUZZ), which builds no shell: the web processes that load the
# module carry no sanitizer runtime.
if(NOT WIN32 AND NOT MVN_FUZZ)
  # The navigation guard WebKit loads into its web processes, from web-extensions/ beside the
  # shell (src/webshell/gtk/navigation_guard.hpp). It judges with the main window's own rule.
  pkg_check_modules(MVN_WEB_PROCESS REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
  add_library(mvn_navigation_guard MODULE
    src/web_process/navigation_guard_gtk.cpp
    src/features/main_window/navigation_rule.cpp
    src/util/url.cpp
    src/util/boost_url_impl.cpp)
  target_include_directories(mvn_navigation_guard PRIVATE src)
  target_include_directories(mvn_navigation_guard SYSTEM PRIVATE "${BOOST_URL_INCLUDE_DIR}")
  target_compile_definitions(mvn_navigation_guard PRIVATE BOOST_URL_NO_LIB)
  target_link_libraries(mvn_navigation_guard PRIVATE PkgConfig::MVN_WEB_PROCESS)
  set(guard_exports "${CMAKE_SOURCE_DIR}/src/web_process/navigation_guard.map")
  target_link_options(mvn_navigation_guard PRIVATE "-Wl,--version-script=${guard_exports}")
  set_target_properties(mvn_navigation_guard PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/web-extensions"
    CXX_VISIBILITY_PRESET hidden
    LINK_DEPENDS "${guard_exports}")
endif()
