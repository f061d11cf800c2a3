# zpr_include_root(<target> <INTERFACE|PUBLIC> <prefix> <folder>)
#
# Gives <target> an include root of its own that holds only <folder>, under the name
# <prefix>: whoever links <target> writes #include "<prefix>/file.h" and reaches
# nothing else of the source tree. The root is a folder of the build tree with one
# link in it, so a lower layer that names a higher layer's header fails to compile
# instead of working by accident through a shared source-root include folder.
function(zpr_include_root target scope prefix folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  if(NOT IS_SYMLINK ${root}/${prefix})
    file(CREATE_LINK ${folder} ${root}/${prefix} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
