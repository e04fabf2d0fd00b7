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

  # What packs the payload and what records the build depend on this stamp:
  # SOURCE_DATE_EPOCH is read from the build's environment, at every build.
  set(INSTALLER_EPOCH_STAMP ${CMAKE_BINARY_DIR}/source-date-epoch.stamp)
  add_custom_target(source_date_epoch
    COMMAND ${CMAKE_COMMAND} -DSTAMP=${INSTALLER_EPOCH_STAMP}
            -P ${CMAKE_SOURCE_DIR}/cmake/SourceDateEpochStamp.cmake
    BYPRODUCTS ${INSTALLER_EPOCH_STAMP}
    VERBATIM)

  # installer.buildinfo names the Debian source package minizip came from,
  # which scripts/setup records beside the sources.
  set(MINIZIP_SOURCE ${MINIZIP_DIR}/debian-source.txt)
  if(NOT EXISTS ${MINIZIP_SOURCE})
    message(FATAL_ERROR "${MINIZIP_SOURCE} missing: run scripts/setup")
  endif()
endif()

# Run in the folder that defines the installer's target: signs it when a
# certificate is given, writes installer.buildinfo beside it, then prints its
# SHA-256, so the hash printed is the one of the file that ships.
function(installer_release_steps target)
  set(exe $<TARGET_FILE:${target}>)
  set(buildinfo $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.buildinfo)
  # The payload rule sees the stamp, but a given archive is not packed: the
  # link sees it too, so that the record always names the epoch of its build.
  add_dependencies(${target} source_date_epoch)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${INSTALLER_EPOCH_STAMP})
  # A record beside an executable is that executable's: one whose build fails
  # leaves none.
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -E rm -f ${buildinfo}
    VERBATIM)
  # The payload rules come later, in resources/.
  set(record ${CMAKE_COMMAND} -DOUTPUT=${buildinfo} -DCOMPILER=${CMAKE_CXX_COMPILER}
             -DZLIB_HEADER=${ZLIB_INCLUDE_DIR}/zlib.h -DMINIZIP_SOURCE=${MINIZIP_SOURCE}
             -DTOOL_VERSIONS=$<TARGET_PROPERTY:make-payload,LIBRARY_VERSIONS>
             -DPAYLOAD=$<TARGET_PROPERTY:payload,CARRIED_PAYLOAD>
             -DEPOCH_STAMP=${INSTALLER_EPOCH_STAMP} -DINSTALLER=${exe})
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
      # The record takes both hashes while the unsigned file is still there.
      COMMAND ${record} -DSIGNED=${exe}.signed -P ${CMAKE_SOURCE_DIR}/cmake/BuildInfo.cmake
      COMMAND ${CMAKE_COMMAND} -E rename ${exe}.signed ${exe}
      COMMENT "Signing ${target}"
      VERBATIM)
  else()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${record} -P ${CMAKE_SOURCE_DIR}/cmake/BuildInfo.cmake
      VERBATIM)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=${exe} -P ${CMAKE_SOURCE_DIR}/cmake/PrintSha256.cmake
    VERBATIM)
endfunction()
