# The application context is generated per variant into a small library of its own, so one
# build tree can hold the shell in several variants (release, development, test configurations)
# without compiling the shell twice.
set(MVN_AGENT_SCRIPT "${CMAKE_SOURCE_DIR}/tools/claude-bridge/bridge.mjs")
set(MVN_ICON_FILE "${CMAKE_SOURCE_DIR}/icons/icon.ico")
include(MvnWinResource)

# mvn_add_context(<target> <dev|release> <config dir>)
function(mvn_add_context target variant config_dir)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${config_dir}/*.json")
  set(out "${CMAKE_BINARY_DIR}/generated/${target}/app_context_data.cpp")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/generated/${target}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${context_gen}" --config "${config_dir}" --icon "${MVN_ICON_FILE}"
            --agent "${MVN_AGENT_SCRIPT}" --variant ${variant} --out "${out}"
    DEPENDS ${context_gen_dep} ${inputs} "${MVN_ICON_FILE}" "${MVN_AGENT_SCRIPT}"
    COMMENT "Generating the application context ${target} (${variant}, ${config_dir})"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src")
  set_property(TARGET ${target} PROPERTY MVN_CONFIG_DIR "${config_dir}")
endfunction()

# mvn_add_shell(<executable> <context target>)
# On Windows: a GUI-subsystem program (no console) with the icon, version information and
# manifest of the context's configuration.
function(mvn_add_shell target context)
  set(sources "${CMAKE_SOURCE_DIR}/src/app/main.cpp")
  if(WIN32)
    get_target_property(config_dir ${context} MVN_CONFIG_DIR)
    mvn_windows_resource(resource ${target} "${config_dir}")
    list(APPEND sources "${resource}")
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE mvn_core ${context})
  if(WIN32)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  else()
    add_dependencies(${target} mvn_navigation_guard)  # loaded from beside the executable
  endif()
endfunction()
