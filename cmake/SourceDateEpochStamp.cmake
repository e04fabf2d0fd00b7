# cmake -DSTAMP=file -P SourceDateEpochStamp.cmake, at every build.
# SOURCE_DATE_EPOCH comes from the build's environment, which make does not
# see: the stamp holds the value the last build ran with (empty for none) and
# is written only when the value changes, so that what depends on the stamp
# is made again when the epoch is set, changed or unset, and only then.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(EXISTS ${STAMP})
  file(READ ${STAMP} recorded)
  if(recorded STREQUAL epoch)
    return()
  endif()
endif()
file(WRITE ${STAMP} "${epoch}")
if(epoch STREQUAL "")
  message(STATUS "SOURCE_DATE_EPOCH: none")
else()
  message(STATUS "SOURCE_DATE_EPOCH: ${epoch}")
endif()
