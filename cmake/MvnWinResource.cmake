# The Windows executable's resource script: the icon group from icons/icon.ico, the version
# information and the application manifest, generated at configure time from the app.json of the
# configuration the executable is built from (CMake configures again when that file changes).

# mvn_windows_resource(<out var> <executable> <config dir>): sets <out var> to the .rc file.
function(mvn_windows_resource out_var target config_dir)
  set(app_json "${config_dir}/app.json")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${app_json}")
  file(READ "${app_json}" doc)

  macro(json_member var default)
    string(JSON ${var} ERROR_VARIABLE missing GET "${doc}" ${ARGN})
    if(missing)
      set(${var} "${default}")
    endif()
  endmacro()
  json_member(product "" productName)
  json_member(version "" version)
  json_member(identifier "" identifier)
  json_member(company "" windowsResource companyName)
  json_member(common_controls "" windowsResource commonControls)
  if(product STREQUAL "" OR identifier STREQUAL "")
    message(FATAL_ERROR "${app_json}: productName and identifier are needed for the Windows resources")
  endif()
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)([-+].*)?$")
    message(FATAL_ERROR "${app_json}: version \"${version}\" is not a semantic version")
  endif()
  set(numbers ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
  foreach(n IN LISTS numbers)
    if(n GREATER 65535)
      message(FATAL_ERROR "${app_json}: version \"${version}\" has a part above 65535, which Windows cannot hold")
    endif()
  endforeach()
  list(JOIN numbers "," rc_version_numbers)
  string(APPEND rc_version_numbers ",0")
  list(JOIN numbers "." rc_version_dotted)
  string(APPEND rc_version_dotted ".0")

  # Strings of the resource script double their quotes; the manifest is XML.
  string(REPLACE "\"" "\"\"" rc_product "${product}")
  string(REPLACE "\"" "\"\"" rc_company "${company}")
  string(REPLACE "\"" "\"\"" rc_version "${version}")
  string(REPLACE "&" "&amp;" rc_product_xml "${product}")
  string(REPLACE "<" "&lt;" rc_product_xml "${rc_product_xml}")
  string(REPLACE "&" "&amp;" rc_identifier "${identifier}")
  set(rc_target "${target}")
  set(rc_common_controls "")
  if(common_controls MATCHES "^([0-9]+)\\.([0-9]+)$")
    set(rc_common_controls
"  <dependency>
    <dependentAssembly>
      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"${common_controls}.0.0\"
                        processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>
    </dependentAssembly>
  </dependency>
")
  elseif(NOT common_controls STREQUAL "")
    message(FATAL_ERROR "${app_json}: windowsResource.commonControls \"${common_controls}\" is not a version like 6.0")
  endif()

  set(dir "${CMAKE_BINARY_DIR}/generated/${target}")
  set(rc_icon "${MVN_ICON_FILE}")
  set(rc_manifest "${dir}/${target}.exe.manifest")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/windows/shell.manifest.in" "${rc_manifest}" @ONLY)
  configure_file("${CMAKE_SOURCE_DIR}/cmake/windows/shell.rc.in" "${dir}/${target}.rc" @ONLY)
  set_source_files_properties("${dir}/${target}.rc" PROPERTIES OBJECT_DEPENDS "${MVN_ICON_FILE};${rc_manifest}")
  set(${out_var} "${dir}/${target}.rc" PARENT_SCOPE)
endfunction()
