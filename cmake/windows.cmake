# The Windows program, tolvane.exe: the demo's own sources (shell, demo, render, assets, music,
# archive) against the real Win32, Direct3D 9 and DirectSound, with our own D3DX (platform/d3dx)
# compiled in. Cross-built with cmake/mingw-w64-x86_64.cmake; the libraries come from
# WINDOWS_DEPS_PREFIX (scripts/setup-windows.sh) and zlib from the MinGW tree. Linked statically
# but for system DLLs, so the program needs no redistributable next to it.
# The Makefile's `windows` target packs it with data.dat into the zip for Windows users.

include_directories(${PROJECT_SOURCE_DIR})
# Off_t is 32-bit in MinGW unless asked; the archive reader seeks with fseeko.
add_compile_definitions(_FILE_OFFSET_BITS=64)
add_link_options(-static -static-libgcc -static-libstdc++)

# The static libraries by path, as the same target names the Linux tree gets from pkg-config, so
# the subsystems' own CMakeLists serve unchanged.
function(demo_windows_library target header)
  set(paths)
  foreach(name ${ARGN})
    find_library(DEMO_WIN_LIB_${name} NAMES lib${name}.a REQUIRED)
    list(APPEND paths ${DEMO_WIN_LIB_${name}})
  endforeach()
  find_path(DEMO_WIN_INCLUDE_${target} ${header} REQUIRED)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(${target} INTERFACE ${paths})
  target_include_directories(${target} SYSTEM INTERFACE ${DEMO_WIN_INCLUDE_${target}})
endfunction()
demo_windows_library(PkgConfig::ZLIB zlib.h z)
demo_windows_library(PkgConfig::VORBIS vorbis/vorbisfile.h vorbisfile vorbis ogg)
demo_windows_library(PkgConfig::JPEG jpeglib.h jpeg)
demo_windows_library(PkgConfig::PNG png.h png16)
target_link_libraries(PkgConfig::PNG INTERFACE PkgConfig::ZLIB)
find_package(Threads REQUIRED)

# stb_image_resize is one header; the build machine's copy (libstb-dev) serves as it is, from a
# folder of its own so that nothing else of /usr/include comes along.
find_file(DEMO_STB_RESIZE stb/stb_image_resize.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
configure_file(${DEMO_STB_RESIZE} ${CMAKE_BINARY_DIR}/stb-include/stb/stb_image_resize.h COPYONLY)

# platform: on Windows only the D3DX subset is ours; the rest is the system.
file(GLOB platform_d3dx_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/d3dx/*.cpp)
add_library(platform_d3dx STATIC ${platform_d3dx_sources})
target_include_directories(platform_d3dx SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/stb-include)
target_link_libraries(platform_d3dx PUBLIC PkgConfig::JPEG PkgConfig::PNG PkgConfig::ZLIB)
# The Linux tree's backend targets stand for the system's own libraries here.
add_library(platform_core INTERFACE)
target_link_libraries(platform_core INTERFACE user32 Threads::Threads)
add_library(platform_soft INTERFACE)
target_link_libraries(platform_soft INTERFACE d3d9)
add_library(platform_sound INTERFACE)
target_link_libraries(platform_sound INTERFACE dsound)
add_library(platform_sdl INTERFACE)
add_library(platform INTERFACE)
target_link_libraries(platform INTERFACE platform_core platform_soft platform_sound platform_d3dx)

add_subdirectory(archive)
add_subdirectory(render)
add_subdirectory(assets)
add_subdirectory(music)
add_subdirectory(demo ${CMAKE_BINARY_DIR}/demo-lib)
add_subdirectory(shell)
set_target_properties(demo-bin PROPERTIES OUTPUT_NAME tolvane)
add_custom_target(tolvane DEPENDS demo-bin)
