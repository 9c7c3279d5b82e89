# The Windows resources every module of these components carries: a version resource and an
# isolation manifest. Both come from the templates beside this file, filled in at configure
# time, so the version has one source (normally project(VERSION)). On other platforms both
# functions do nothing, so callers need no platform test.
#
#   kova_version_resource(TARGET <target> NAME <name> VERSION <a[.b[.c[.d]]]>
#                         DESCRIPTION <text> [PRODUCT <text>] [COMPANY <text>]
#                         [TYPE DLL|APP])
#       A VERSIONINFO resource: file and product version a.b.c.d (missing parts are 0) as
#       numbers and as the text "a, b, c, d", file type TYPE (VFT_DLL, the default, for a DLL;
#       VFT_APP for an executable), and one string table 080904b0 (English, United Kingdom;
#       Unicode) with InternalName and OriginalFilename <name>, FileDescription <text>,
#       ProductName (default <name>), CompanyName (default Corvane) and LegalCopyright. The
#       texts are taken as UTF-8, as CMake reads them, and arrive in the resource as the same
#       characters.
#
#   kova_isolation_manifest(TARGET <target> NAME <assembly> VERSION <a[.b[.c[.d]]]>
#                           FILES <dll>...)
#       An isolation manifest, embedded as resource 2 of type RT_MANIFEST: the module and the
#       DLLs named by FILES, which lie beside it, form one private assembly. The Windows loader
#       then binds the module's imports of those DLLs to the files beside the module before it
#       looks at modules already loaded in the process or at the application's folder.
#
# A module may have both; each adds one generated .rc file to the target's sources. Every
# generated script is UTF-8 and says so (kova_add_resource_script, below).

set(KOVA_MODULE_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})

# Sets out to the four-part form of version ("1.2" gives 1;2;0;0), failing on anything else.
function(kova_version_parts out version)
    if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
        message(FATAL_ERROR "'${version}' is not a version of one to four numbers")
    endif()
    string(REPLACE "." ";" parts "${version}")
    list(LENGTH parts count)
    while(count LESS 4)
        list(APPEND parts 0)
        math(EXPR count "${count} + 1")
    endwhile()
    foreach(part IN LISTS parts)
        if(part GREATER 65535)
            message(FATAL_ERROR "'${version}': each part of a version is at most 65535")
        endif()
    endforeach()
    set(${out} "${parts}" PARENT_SCOPE)
endfunction()

# Sets out to text written as a resource-script string: backslashes and double quotes escaped.
function(kova_rc_string out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\"\"" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Fails the configuration when any of the keywords given after the function's name is missing
# from the arg_ variables of cmake_parse_arguments.
macro(kova_require_arguments function)
    foreach(required ${ARGN})
        if(NOT arg_${required})
            message(FATAL_ERROR "${function}: ${required} is required")
        endif()
    endforeach()
endmacro()

# Adds the generated resource script rc, which is UTF-8, to target's sources. The script states
# its code page (#pragma code_page(65001)), which rc.exe and GNU windres honour; without it they
# read each byte of a text in a code page of their own, and "é" arrives as "Ã©". LLVM's llvm-rc
# and llvm-windres (14) pass over the pragma and take the code page from their command line, so
# they are given it there too.
function(kova_add_resource_script target rc)
    enable_language(RC)
    get_filename_component(compiler "${CMAKE_RC_COMPILER}" NAME)
    if(compiler MATCHES "windres")
        set_property(SOURCE ${rc} APPEND PROPERTY COMPILE_OPTIONS -c 65001)
    elseif(compiler MATCHES "^llvm-rc")
        set_property(SOURCE ${rc} APPEND PROPERTY COMPILE_OPTIONS /C 65001)
    endif()
    target_sources(${target} PRIVATE ${rc})
endfunction()

function(kova_version_resource)
    cmake_parse_arguments(PARSE_ARGV 0 arg ""
                          "TARGET;NAME;VERSION;DESCRIPTION;PRODUCT;COMPANY;TYPE" "")
    kova_require_arguments(kova_version_resource TARGET NAME VERSION DESCRIPTION)
    if(NOT arg_TYPE)
        set(arg_TYPE DLL)
    endif()
    if(NOT arg_TYPE MATCHES "^(DLL|APP)$")
        message(FATAL_ERROR "kova_version_resource: TYPE is DLL or APP, not '${arg_TYPE}'")
    endif()
    if(NOT arg_PRODUCT)
        set(arg_PRODUCT "${arg_NAME}")
    endif()
    if(NOT arg_COMPANY)
        set(arg_COMPANY "Corvane")
    endif()
    if(NOT WIN32)
        return()
    endif()
    kova_version_parts(parts "${arg_VERSION}")
    list(JOIN parts ", " KOVA_VERSION_TEXT)
    list(JOIN parts "," KOVA_VERSION_NUMBERS)
    foreach(field NAME DESCRIPTION PRODUCT COMPANY)
        kova_rc_string(KOVA_${field} "${arg_${field}}")
    endforeach()
    set(KOVA_FILE_TYPE VFT_${arg_TYPE})
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}_version.rc)
    configure_file(${KOVA_MODULE_RESOURCES_DIR}/kova_version.rc.in ${rc} @ONLY)
    kova_add_resource_script(${arg_TARGET} ${rc})
endfunction()

function(kova_isolation_manifest)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;NAME;VERSION" "FILES")
    kova_require_arguments(kova_isolation_manifest TARGET NAME VERSION FILES)
    if(NOT WIN32)
        return()
    endif()
    if(NOT arg_NAME MATCHES "^[A-Za-z0-9_.-]+$")
        message(FATAL_ERROR "kova_isolation_manifest: '${arg_NAME}' is no assembly name")
    endif()
    kova_version_parts(parts "${arg_VERSION}")
    list(JOIN parts "." KOVA_VERSION)
    set(KOVA_NAME "${arg_NAME}")
    set(KOVA_FILES "")
    foreach(file IN LISTS arg_FILES)
        if(NOT file MATCHES "^[A-Za-z0-9_.-]+\\.dll$")
            message(FATAL_ERROR "kova_isolation_manifest: '${file}' is no plain DLL file name")
        endif()
        string(APPEND KOVA_FILES "    <file name=\"${file}\"/>\n")
    endforeach()
    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}.manifest)
    configure_file(${KOVA_MODULE_RESOURCES_DIR}/kova_isolation.manifest.in ${manifest} @ONLY)
    set(KOVA_MANIFEST_FILE "${manifest}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}_manifest.rc)
    configure_file(${KOVA_MODULE_RESOURCES_DIR}/kova_manifest.rc.in ${rc} @ONLY)
    # The resource compiler reads the manifest through the .rc file; a changed manifest must
    # rebuild it.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${manifest})
    kova_add_resource_script(${arg_TARGET} ${rc})
endfunction()
