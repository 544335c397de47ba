# Platform files sit beside the portable file they implement and carry a suffix:
# foo_gtk.cpp, foo_linux.cpp, foo_posix.cpp (not Windows) and foo_win.cpp (Windows only).
function(mvn_platform_filter out_var)
  set(files ${ARGN})
  if(WIN32)
    list(FILTER files EXCLUDE REGEX "_(gtk|linux|posix)(_test)?\\.cpp$")
  else()
    list(FILTER files EXCLUDE REGEX "_win(_test)?\\.cpp$")
  endif()
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

function(mvn_collect_sources out_var dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*.cpp")
  mvn_platform_filter(files ${files})
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# The shell's code as one library: every source under src/ except the program's entry point and
# the code that runs inside the web engine's own processes (built as modules of its own).
function(mvn_collect_core_sources out_var)
  mvn_collect_sources(files "${CMAKE_SOURCE_DIR}/src")
  list(FILTER files EXCLUDE REGEX "/src/app/main\\.cpp$")
  list(FILTER files EXCLUDE REGEX "/src/web_process/")
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()
