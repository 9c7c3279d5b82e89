# The string library's sources, named once for both of its builds: this tree's
# (strings/CMakeLists.txt) and the one a component's project makes from the SDK's copy of them
# with a Microsoft-ABI compiler (sdk/KovaFromSources.cmake). Relative to this folder.
set(KOVA_STRING_SOURCES
    kova_string.cpp
    kova_stringlist.cpp)
# The texts of its version resource, the same in both builds: with its InternalName, what tells
# it from another library of the same file name.
set(KOVA_STRING_DESCRIPTION "String library of the Corvane script components")
set(KOVA_STRING_PRODUCT "Corvane script components")
