# What makes a release: the same bytes from the same sources wherever and
# whenever they are built, the installer's SHA-256 at the end of the build,
# and, when asked for, an Authenticode signature as the very last step.

# No build folder in any output: the compiler writes paths below the source
# and build folders relative to them (the build folder first, since it lies
# inside the source folder for the presets).
add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}/=
                    -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
if(WIN32)
  # The linker would stamp every executable and library with the time of the
  # build.
  add_link_options(-Wl,--no-insert-timestamp)

  set(INSTALLER_SIGN_PFX "" CACHE FILEPATH
      "Sign installer.exe with the certificate and key in this PKCS#12 file")
  set(INSTALLER_SIGN_PASSWORD_FILE "" CACHE FILEPATH
      "The file holding the PKCS#12 file's password (read at build time)")
  set(INSTALLER_SIGN_TIMESTAMP_URL "" CACHE STRING
      "An RFC 3161 timestamp server for the signature (optional)")
  if(INSTALLER_SIGN_PFX)
    if(NOT INSTALLER_SIGN_PASSWORD_FILE)
      message(FATAL_ERROR "INSTALLER_SIGN_PFX needs INSTALLER_SIGN_PASSWORD_FILE")
    endif()
    find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  endif()
endif()

# Run in the folder that defines the installer's target: signs it when a
# certificate is given, then prints its SHA-256, so the hash printed is the
# one of the file that ships.
function(installer_release_steps target)
  set(exe $<TARGET_FILE:${target}>)
  if(INSTALLER_SIGN_PFX)
    get_filename_component(pfx ${INSTALLER_SIGN_PFX} ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
    get_filename_component(pass ${INSTALLER_SIGN_PASSWORD_FILE} ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
    # osslsigncode reads the password from the file itself: it appears on no
    # command line and in no CMake file.
    set(timestamp)
    if(INSTALLER_SIGN_TIMESTAMP_URL)
      set(timestamp -ts ${INSTALLER_SIGN_TIMESTAMP_URL})
    endif()
    # Another certificate or password signs again: the link, which the
    # signature follows, depends on both files.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${pfx} ${pass})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${OSSLSIGNCODE} sign -pkcs12 ${pfx} -readpass ${pass} -h sha256 ${timestamp}
              -in ${exe} -out ${exe}.signed
      COMMAND ${CMAKE_COMMAND} -E rename ${exe}.signed ${exe}
      COMMENT "Signing ${target}"
      VERBATIM)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=${exe} -P ${CMAKE_SOURCE_DIR}/cmake/PrintSha256.cmake
    VERBATIM)
endfunction()
