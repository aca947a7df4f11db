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

# zorbel_tests(NAME DEPS... [SHARDS n] [SLOW label filter]...): one GoogleTest
# program from tests/<folder>/*.cpp. Starting a sanitized program costs more
# than most tests take, so CTest runs the program as SHARDS processes
# (GoogleTest's own sharding: NAME.shard0 ...), each running its share of the
# tests in one process; a failure is still named in the program's output.
# Each SLOW pair gives a label and a GoogleTest filter of slow tests: each
# pattern of the filter runs in a process of its own (NAME.pattern), labelled
# "slow" and the label, so `ctest -L fuzz` picks them and `ctest -LE slow`
# leaves them out. Every test carries the program's name as a label too.
function(zorbel_tests name)
    cmake_parse_arguments(ZT "" "SHARDS" "DEPS;SLOW" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${ZT_DEPS} zb_test_support GTest::gtest GTest::gtest_main
        GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        ZORBEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        ZORBEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    set(env "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
    set(excluded "")
    set(slow ${ZT_SLOW})
    while(slow)
        list(POP_FRONT slow label filter)
        if(NOT filter)
            message(FATAL_ERROR "zorbel_tests(${name}): SLOW ${label} needs a filter")
        endif()
        string(REPLACE ":" ";" patterns "${filter}")
        foreach(pattern ${patterns})
            add_test(NAME ${name}.${pattern} COMMAND ${name} --gtest_filter=${pattern})
            set_tests_properties(${name}.${pattern} PROPERTIES
                ENVIRONMENT "${env}" LABELS "slow;${label};${name}")
            list(APPEND excluded ${pattern})
        endforeach()
    endwhile()
    set(filter "*")
    if(excluded)
        list(JOIN excluded ":" filter)
        set(filter "-${filter}")
    endif()
    if(NOT ZT_SHARDS)
        set(ZT_SHARDS 1)
    endif()
    math(EXPR last "${ZT_SHARDS} - 1")
    foreach(index RANGE ${last})
        add_test(NAME ${name}.shard${index} COMMAND ${name} --gtest_filter=${filter})
        set_tests_properties(${name}.shard${index} PROPERTIES
            ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${ZT_SHARDS};GTEST_SHARD_INDEX=${index}"
            LABELS ${name})
    endforeach()
endfunction()

# SDL2: the libraries compile against its headers only; each program picks how
# it is linked (zorbel: into the program, zorbel_dyn and the tests: shared).
add_library(zb_sdl_headers INTERFACE)
target_include_directories(zb_sdl_headers INTERFACE ${SDL2_INCLUDE_DIRS})
target_compile_options(zb_sdl_headers INTERFACE ${SDL2_CFLAGS_OTHER})
add_library(zb_sdl_shared INTERFACE)
target_link_libraries(zb_sdl_shared INTERFACE $<LINK_ONLY:PkgConfig::SDL2>)
# pkg-config's static flags name the library as -lSDL2, which the linker
# resolves to the shared one: link the archive by its path instead, followed
# by the libraries it needs.
find_library(SDL2_ARCHIVE NAMES libSDL2.a HINTS ${SDL2_STATIC_LIBRARY_DIRS} REQUIRED)
add_library(zb_sdl_static INTERFACE)
set(zb_sdl_static_flags ${SDL2_STATIC_LDFLAGS})
list(TRANSFORM zb_sdl_static_flags REPLACE "^-lSDL2$" "${SDL2_ARCHIVE}")
target_link_libraries(zb_sdl_static INTERFACE ${zb_sdl_static_flags})
