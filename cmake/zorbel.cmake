# zorbel_subsystem(NAME DEPS...): one static library from every source in the
# current folder (and its subfolders listed in SUBDIRS), linking DEPS publicly.
function(zorbel_subsystem name)
    cmake_parse_arguments(ZS "" "" "SUBDIRS;DEPS" ${ARGN})
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    foreach(sub ${ZS_SUBDIRS})
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.c)
    endforeach()
    file(GLOB srcs CONFIGURE_DEPENDS ${patterns})
    if(srcs)
        add_library(${name} STATIC ${srcs})
        target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ZS_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ZS_DEPS})
    endif()
endfunction()

# zorbel_tests(NAME DEPS...): one GoogleTest program from tests/<folder>/*.cpp.
function(zorbel_tests name)
    cmake_parse_arguments(ZT "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${ZT_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        ZORBEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        ZORBEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
        "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()

# SDL2: the libraries compile against its headers only; each program picks how
# it is linked (zorbel: into the program, zorbel_dyn and the tests: shared).
add_library(zb_sdl_headers INTERFACE)
target_include_directories(zb_sdl_headers INTERFACE ${SDL2_INCLUDE_DIRS})
target_compile_options(zb_sdl_headers INTERFACE ${SDL2_CFLAGS_OTHER})
add_library(zb_sdl_shared INTERFACE)
target_link_libraries(zb_sdl_shared INTERFACE PkgConfig::SDL2)
# pkg-config's static flags name the library as -lSDL2, which the linker
# resolves to the shared one; ask for the archive by file name instead, and
# place everything after the objects that need it.
add_library(zb_sdl_static INTERFACE)
set(zb_sdl_static_flags ${SDL2_STATIC_LDFLAGS})
list(TRANSFORM zb_sdl_static_flags REPLACE "^-lSDL2$" "-l:libSDL2.a")
target_link_libraries(zb_sdl_static INTERFACE ${zb_sdl_static_flags})
