# Compile settings every target of the project shares.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
target_compile_definitions(project_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_NO_KEYWORDS)
# Warnings are errors where the code is worked on and tested. The optimised build that users start
# reports them but still builds: a warning that only -O2's flow analysis finds must not keep the
# application from starting.
option(TAVOLUNE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)
target_compile_options(project_options INTERFACE -Wall -Wextra -Wpedantic)
if(TAVOLUNE_WARNINGS_AS_ERRORS)
    target_compile_options(project_options INTERFACE -Werror)
endif()
if(TAVOLUNE_SANITIZE)
    # The sanitizer build is the test build. Line tables (-g1) are all a sanitizer report needs
    # and make the objects, the links and the cache a fraction of full -g.
    target_compile_options(project_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -g1)
    target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()
# lld links the large sanitizer test executables several times faster than the default linker.
find_program(TAVOLUNE_LLD ld.lld)
if(TAVOLUNE_LLD)
    target_link_options(project_options INTERFACE -fuse-ld=lld)
    # Without it lld places every object's static initialisers (.text.startup) among that object's
    # code, so running them at load touches pages all over a library's text, and the kernel maps
    # 64 KiB around each of them: App's library was almost fully resident from the start. Kept
    # apart, the initialisers share a few pages and cold code (.text.unlikely) stays out of the way.
    target_link_options(project_options INTERFACE -Wl,-z,keep-text-section-prefix)
    # The optimised build gives every function a section of its own, so that a library's link can
    # place the functions that run at start-up side by side (see app/CMakeLists.txt).
    target_compile_options(project_options INTERFACE
        $<$<CONFIG:Release,RelWithDebInfo>:-ffunction-sections>)
endif()
if(CMAKE_UNITY_BUILD)
    # A unity source includes the others, so GCC takes their anonymous-namespace types for a header's.
    target_compile_options(project_options INTERFACE -Wno-subobject-linkage)
endif()
