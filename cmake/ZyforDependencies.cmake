# Debian packages the engine links (installed by tools/setup-debian).
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
pkg_check_modules(SPIRV_CROSS REQUIRED IMPORTED_TARGET spirv-cross-c-shared)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(SQUISH REQUIRED IMPORTED_TARGET libsquish)
find_package(meshoptimizer REQUIRED)
# Debian's libsquish.pc has an empty prefix, so its include folder reads "/include", which CMake
# refuses; the header is in the compiler's default path.
set_property(TARGET PkgConfig::SQUISH PROPERTY INTERFACE_INCLUDE_DIRECTORIES "")
# Debian's glslang CMake package refers to files it does not ship: link the static libraries
# by name, in the order they resolve each other.
add_library(zyfor_glslang INTERFACE)
foreach(lib glslang SPIRV MachineIndependent GenericCodeGen OGLCompiler OSDependent HLSL
            glslang-default-resource-limits SPIRV-Tools-opt SPIRV-Tools)
  find_library(ZYFOR_LIB_${lib} NAMES ${lib} REQUIRED)
  target_link_libraries(zyfor_glslang INTERFACE ${ZYFOR_LIB_${lib}})
endforeach()
target_link_libraries(zyfor_glslang INTERFACE Threads::Threads)
