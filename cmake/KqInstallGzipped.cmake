# kq_install_gzipped(<file> <destination> <component>): fills in @VARIABLES@ of the project, compresses
# the result as Debian's packages have it (gzip -9n: best compression, no file name or time stamp) and
# installs it as <name>.gz, without a trailing .in. For manual pages and the Debian changelog.
function(kq_install_gzipped source destination component)
  get_filename_component(name ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  set(configured ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${destination}/${name})
  configure_file(${source} ${configured} @ONLY)
  add_custom_command(OUTPUT ${configured}.gz
    COMMAND gzip -9nkf ${configured}
    DEPENDS ${configured}
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${destination}_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${configured}.gz)
  install(FILES ${configured}.gz DESTINATION ${destination} COMPONENT ${component})
endfunction()
