# korvandel_headers(TARGET): TARGET's headers are included by their path from the project
# root ("bridge/acl/authority.hpp"), by TARGET and by what links it, and by nothing else.
# The include root of each library is a directory of the build tree that holds one link,
# at the library's path, to its source directory; so a file reaches the headers of the
# libraries its target links and no others.
function(korvandel_headers target)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  cmake_path(GET relative PARENT_PATH parent)
  file(MAKE_DIRECTORY ${root}/${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${relative} SYMBOLIC)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# korvandel_header_files(TARGET FILE...): single headers from elsewhere in the tree that
# belong to TARGET's interface (paths relative to the project root), linked into its
# include root the same way.
function(korvandel_header_files target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(file IN LISTS ARGN)
    cmake_path(GET file PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${file} ${root}/${file} SYMBOLIC)
  endforeach()
endfunction()
