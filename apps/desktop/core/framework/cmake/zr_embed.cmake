# Build-time embedding of files into C++ sources, through the zr_asset_gen host tool.
#
# zr_asset_bundle(NAME <library> DIR <folder> [ENTRY </key of the page script>]
#                 [FUNCTION <qualified function name>])
#   A static library defining `const zr::framework::AssetBundle& <FUNCTION>()` (default
#   zr::framework::embedded_assets) over every file under DIR, Brotli-compressed, keyed
#   "/<relative path>". ENTRY names the script whose SHA-256 becomes the bundle's script hash.
#
# zr_embed_texts(OUTPUT <file.cpp> FUNCTION <qualified function name> FILES <files...>)
#   A source defining `std::optional<std::string_view> <FUNCTION>(std::string_view file_name)`
#   that answers each file's text by its base name.
#
# Both regenerate when a file's content changes; CONFIGURE_DEPENDS globs in the callers pick up
# files added or removed.

function(zr_asset_bundle)
  cmake_parse_arguments(B "" "NAME;DIR;ENTRY;FUNCTION" "" ${ARGN})
  if(NOT B_NAME OR NOT B_DIR)
    message(FATAL_ERROR "zr_asset_bundle: NAME and DIR are required")
  endif()
  if(NOT B_FUNCTION)
    set(B_FUNCTION zr::framework::embedded_assets)
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${B_DIR}/*")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${B_NAME}_bundle.cpp)
  set(entry_args)
  if(B_ENTRY)
    set(entry_args --entry ${B_ENTRY})
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND zr_asset_gen bundle --dir ${B_DIR} ${entry_args} --function ${B_FUNCTION} --out ${out}
    DEPENDS zr_asset_gen ${files}
    COMMENT "Asset bundle ${B_NAME} from ${B_DIR}"
    VERBATIM)
  add_library(${B_NAME} STATIC ${out})
  target_link_libraries(${B_NAME} PUBLIC zr_framework)
endfunction()

function(zr_embed_texts)
  cmake_parse_arguments(E "" "OUTPUT;FUNCTION" "FILES" ${ARGN})
  add_custom_command(OUTPUT ${E_OUTPUT}
    COMMAND zr_asset_gen texts --function ${E_FUNCTION} --out ${E_OUTPUT} ${E_FILES}
    DEPENDS zr_asset_gen ${E_FILES}
    COMMENT "Embedding ${E_FUNCTION}"
    VERBATIM)
endfunction()
