# One library per layer, linked one way:
#   util < model < platform < store < engine (with detect) < sampler < program
#     < commands (with audio, menubar, update, context) < shell < app
# Each layer compiles against a folder of links in the build tree that holds only its own
# folders and the lower layers' ones, so an include of a higher layer does not compile.
# scripts/check_layers.sh lists such includes without building. The desktop host is a module
# of its own (CMakeLists.txt) and compiles against the shell layer's folder.

set(BREVOLIN_LAYERS util model platform store engine sampler program commands shell app)
set(BREVOLIN_LAYER_util util)
set(BREVOLIN_LAYER_model model)
set(BREVOLIN_LAYER_platform platform)
set(BREVOLIN_LAYER_store store)
set(BREVOLIN_LAYER_engine engine detect)
set(BREVOLIN_LAYER_sampler sampler)
set(BREVOLIN_LAYER_program program)
set(BREVOLIN_LAYER_commands commands audio menubar update context)
set(BREVOLIN_LAYER_shell shell)
set(BREVOLIN_LAYER_app app)

# A folder of src/ that no layer claims would silently build into nothing.
file(GLOB src_entries RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*)
set(claimed main.cpp build_settings.cpp)
foreach(layer ${BREVOLIN_LAYERS})
  list(APPEND claimed ${BREVOLIN_LAYER_${layer}})
endforeach()
foreach(entry ${src_entries})
  if(NOT entry IN_LIST claimed)
    message(FATAL_ERROR "src/${entry} belongs to no layer: add it to cmake/layers.cmake")
  endif()
endforeach()

set(BREVOLIN_SOURCES "")
set(visible "")
set(below "")
foreach(layer ${BREVOLIN_LAYERS})
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  set(sources "")
  foreach(dir ${BREVOLIN_LAYER_${layer}})
    list(APPEND visible ${dir})
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  foreach(dir ${visible})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${dir} ${root}/${dir} SYMBOLIC)
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/src/shell/hosts/desktop/")
  list(APPEND BREVOLIN_SOURCES ${sources})
  set(BREVOLIN_LAYER_ROOT_${layer} ${root})
  add_library(brevolin_${layer} OBJECT ${sources})
  target_include_directories(brevolin_${layer} PRIVATE ${root})
  if(below)
    target_link_libraries(brevolin_${layer} PUBLIC brevolin_${below})
  endif()
  set(below ${layer})
endforeach()
