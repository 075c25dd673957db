# Every package the build uses, with the headers it brings (for the layering
# test). The scene and GL packages are not looked for in a model-only build.
find_package(PkgConfig REQUIRED)

find_package(Threads REQUIRED)
quarrow_headers(Threads::Threads HEADERS pthread.h)
quarrow_system_headers(unistd.h fcntl.h pwd.h sys/* poll.h dirent.h netinet/* arpa/* malloc.h sched.h)

find_package(nlohmann_json 3 REQUIRED)
quarrow_headers(nlohmann_json::nlohmann_json HEADERS nlohmann/*)

pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
quarrow_headers(PkgConfig::XXHASH HEADERS xxhash.h)

# pcg-cpp is headers only and ships no CMake or pkg-config file.
find_path(PCG_INCLUDE_DIR pcg_random.hpp REQUIRED)
add_library(pcg_cpp::pcg_cpp INTERFACE IMPORTED)
target_include_directories(pcg_cpp::pcg_cpp INTERFACE ${PCG_INCLUDE_DIR})
quarrow_headers(pcg_cpp::pcg_cpp HEADERS pcg_random.hpp pcg_extras.hpp pcg_uint128.hpp)

find_package(absl REQUIRED)
quarrow_headers(absl::flat_hash_map HEADERS absl/container/flat_hash_map.h)
quarrow_headers(absl::flat_hash_set HEADERS absl/container/flat_hash_set.h)
quarrow_headers(absl::btree HEADERS absl/container/btree_map.h absl/container/btree_set.h)
quarrow_headers(absl::int128 HEADERS absl/numeric/int128.h)

find_package(glm REQUIRED)
quarrow_headers(glm::glm HEADERS glm/*)

find_package(ZLIB REQUIRED)
quarrow_headers(ZLIB::ZLIB HEADERS zlib.h zconf.h)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
quarrow_headers(PkgConfig::ZSTD HEADERS zstd.h zstd_errors.h zdict.h)

find_package(GTest REQUIRED)
include(GoogleTest)
quarrow_headers(GTest::gtest HEADERS gtest/*)
quarrow_headers(GTest::gmock HEADERS gmock/*)
if(QUARROW_BENCH)
  find_package(benchmark REQUIRED)
  quarrow_headers(benchmark::benchmark HEADERS benchmark/*)
endif()

# Wrapped by engine_scene: text shaping and rasterising, SVG.
quarrow_headers(Freetype::Freetype ONLY engine_scene HEADERS ft2build.h freetype/* FT_*)
quarrow_headers(PkgConfig::HARFBUZZ ONLY engine_scene HEADERS hb.h hb-* harfbuzz/*)
quarrow_headers(PkgConfig::RSVG ONLY engine_scene HEADERS librsvg/*)
quarrow_headers(PkgConfig::CAIRO ONLY engine_scene HEADERS cairo.h cairo-* cairo/*)
# Wrapped by engine_gl: the window, OpenGL and image files. libepoxy loads
# EGL/GLES itself; nothing includes their headers directly.
quarrow_headers(SDL2::SDL2 ONLY engine_gl HEADERS SDL.h SDL_* SDL2/*)
quarrow_headers(PkgConfig::EPOXY ONLY engine_gl HEADERS epoxy/*)
quarrow_headers(OpenGL::EGL ONLY engine_gl HEADERS EGL/* GLES/* GLES2/* GLES3/* KHR/* GL/*)
quarrow_headers(PNG::PNG ONLY engine_gl HEADERS png.h pngconf.h libpng16/*)
# Wrapped by engine_net: HTTP(S) transfers.
quarrow_headers(CURL::libcurl ONLY engine_net HEADERS curl/*)

if(NOT QUARROW_MODEL_ONLY)
  find_package(Freetype REQUIRED)
  pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
  pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
  find_package(SDL2 REQUIRED)
  pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
  find_package(PNG REQUIRED)
  find_package(CURL REQUIRED)
endif()
