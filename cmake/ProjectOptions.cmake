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
# Warnings are errors in every build type: the optimiser's flow analysis (-O2) finds more than -O0.
target_compile_options(project_options INTERFACE -Wall -Wextra -Wpedantic -Werror)
if(TAVOLUNE_SANITIZE)
    # The sanitizer build is the test build. Line tables (-g1) are all a sanitizer report needs
    # and make the objects, the links and the cache a fraction of full -g.
    target_compile_options(project_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -g1)
    target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()
