# cmake -DOUTPUT=installer.buildinfo -DCOMPILER=c++ -DZLIB_HEADER=zlib.h
#       -DMINIZIP_SOURCE=file -DTOOL_VERSIONS=file -DPAYLOAD=payload.zip
#       -DEPOCH_STAMP=file -DINSTALLER=installer.exe [-DSIGNED=signed.exe]
#       -P BuildInfo.cmake
# Writes what a rebuild needs to compare with: the tools and libraries, the
# payload's and the installer's hashes and SOURCE_DATE_EPOCH, one
# "key: value" a line in a fixed order. Nothing in it depends on the build's
# folder or time, so two builds of the same sources and payload write the
# same file.
include(${CMAKE_CURRENT_LIST_DIR}/BuildVersions.cmake)

program_version(compiler ${COMPILER})
with_debian_package(compiler ${COMPILER})
# The linker the compiler runs, which may not be the one CMake found.
execute_process(COMMAND ${COMPILER} -print-prog-name=ld OUTPUT_VARIABLE linker
                OUTPUT_STRIP_TRAILING_WHITESPACE)
program_version(binutils ${linker})
with_debian_package(binutils ${linker})
header_version(zlib ${ZLIB_HEADER} ZLIB_VERSION)
with_debian_package(zlib ${ZLIB_HEADER})
file(STRINGS ${MINIZIP_SOURCE} minizip LIMIT_COUNT 1)
file(READ ${TOOL_VERSIONS} tool_versions)
file(SHA256 ${PAYLOAD} payload_hash)
file(SHA256 ${INSTALLER} installer_hash)
file(READ ${EPOCH_STAMP} epoch)
if(epoch STREQUAL "")
  set(epoch none)
endif()

set(text "compiler: ${compiler}\n")
string(APPEND text "binutils: ${binutils}\n")
string(APPEND text "zlib: ${zlib}\n")
string(APPEND text "minizip: ${minizip}\n")
string(APPEND text "${tool_versions}")
string(APPEND text "payload-sha256: ${payload_hash}\n")
string(APPEND text "installer-sha256-unsigned: ${installer_hash}\n")
if(DEFINED SIGNED)
  file(SHA256 ${SIGNED} signed_hash)
  string(APPEND text "installer-sha256-signed: ${signed_hash}\n")
endif()
string(APPEND text "source-date-epoch: ${epoch}\n")
file(WRITE ${OUTPUT} "${text}")
