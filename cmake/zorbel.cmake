# zorbel_subsystem(NAME DEPS... PRIVATE_DEPS...): one static library from
# every source in the current folder (and its subfolders listed in SUBDIRS).
# Other libraries include its headers, so its folder is public; DEPS are what
# its headers need too, PRIVATE_DEPS what only its sources use.
function(zorbel_subsystem name)
    cmake_parse_arguments(ZS "" "" "SUBDIRS;DEPS;PRIVATE_DEPS" ${ARGN})
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    foreach(sub ${ZS_SUBDIRS})
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.c)
    endforeach()
    file(GLOB srcs CONFIGURE_DEPENDS ${patterns})
    if(srcs)
        add_library(${name} STATIC ${srcs})
        target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ZS_DEPS} PRIVATE ${ZS_PRIVATE_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ZS_DEPS} ${ZS_PRIVATE_DEPS})
    endif()
endfunction()

# zorbel_link_build_flags(DIR): every target built from DIR and the folders
# below it links zb_warnings and zb_sanitize, so that no target, whoever's
# CMakeLists.txt declares it, builds without them.
function(zorbel_link_build_flags dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            target_link_libraries(${t} PRIVATE zb_warnings zb_sanitize)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        zorbel_link_build_flags(${sub})
    endforeach()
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
target_link_libraries(zb_sdl_shared INTERFACE $<LINK_ONLY:PkgConfig::SDL2>)
# pkg-config's static flags name the library as -lSDL2, which the linker
# resolves to the shared one; ask for the archive by file name instead, and
# place everything after the objects that need it.
add_library(zb_sdl_static INTERFACE)
set(zb_sdl_static_flags ${SDL2_STATIC_LDFLAGS})
list(TRANSFORM zb_sdl_static_flags REPLACE "^-lSDL2$" "-l:libSDL2.a")
target_link_libraries(zb_sdl_static INTERFACE ${zb_sdl_static_flags})
