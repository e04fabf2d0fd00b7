# Compile options of the code that goes into installer.exe, for the targets
# that link product_code privately. On Windows the product throws no
# exception, catches none and asks no type at run time: without exception
# tables, unwind information and type information it is about a fifth
# lighter. Test programs keep their own options: what they link of this code
# needs none of these from them.
add_library(product_code INTERFACE)
if(WIN32)
  target_compile_options(product_code INTERFACE
    -fno-asynchronous-unwind-tables -fno-unwind-tables
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
endif()
