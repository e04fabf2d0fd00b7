# cmake -DFILE=path -P PrintSha256.cmake: the file's SHA-256 in the build log.
file(SHA256 ${FILE} hash)
get_filename_component(name ${FILE} NAME)
message("SHA-256 ${hash}  ${name}")
