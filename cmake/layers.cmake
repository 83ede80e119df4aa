# The layers, enforced by the compiler. Every project include is spelled from
# the source root ("platform/input.h"), so a target that has, instead of the
# source root, a folder holding only the rooms it may use on its include path
# cannot include any other room: the include is not found.
#
# quillimo_layer(<target> ROOMS <room>... [PUBLIC <room>...])
#
# ROOMS: the rooms <target>'s files may include, its own first (a room is a
# source folder: "ui", "platform", "platform/x11"). They are made
# ${CMAKE_BINARY_DIR}/layers/<target>/view/, one link per room, and that is
# the target's include directory.
#
# PUBLIC: rooms below its own that its headers include, for a user that may
# include those headers but not the room itself (app/ includes
# playback/player.h, which includes state/): shown to its users through
# layers/<target>/interface/. Nothing else of the target's view reaches
# them: a library passes on only what its headers need.
#
# A room with sub-folders (platform) is linked header by header, so that its
# sub-rooms (platform/x11) stay out of a view that does not list them; a new
# header in it makes the build configure again. An INTERFACE library (a room
# of headers alone) has only its interface: its ROOMS are what its users see.
#
# A new room is one call beside its add_library, and its line in the table
# of tools/check-layers.py, which checks every file against that table
# (tests included) and, with --build (the layers test), these include paths.
# The unit tests, the benchmarks and the fuzz target see the whole source
# root instead.
function(quillimo_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ROOMS;PUBLIC")
  if(NOT arg_ROOMS OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quillimo_layer(${target} ROOMS room... [PUBLIC room...])")
  endif()
  foreach(room IN LISTS arg_PUBLIC)
    if(NOT room IN_LIST arg_ROOMS)
      message(FATAL_ERROR "${target}: PUBLIC room ${room} is not one of its ROOMS")
    endif()
  endforeach()
  set(folder ${CMAKE_BINARY_DIR}/layers/${target})
  # Made afresh, so that a room taken off the list leaves the view.
  # (file(REMOVE_RECURSE) removes the links, never what they point to.)
  file(REMOVE_RECURSE ${folder})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    _quillimo_layer_view(${folder}/interface ${arg_ROOMS})
    target_include_directories(${target} INTERFACE ${folder}/interface)
    return()
  endif()
  _quillimo_layer_view(${folder}/view ${arg_ROOMS})
  target_include_directories(${target} PRIVATE ${folder}/view)
  if(arg_PUBLIC)
    _quillimo_layer_view(${folder}/interface ${arg_PUBLIC})
    target_include_directories(${target} INTERFACE ${folder}/interface)
  endif()
endfunction()

# Fills `view` with links to the source's `rooms`.
function(_quillimo_layer_view view)
  file(MAKE_DIRECTORY ${view})
  list(SORT ARGN)  # a room before its sub-rooms
  foreach(room IN LISTS ARGN)
    set(source ${PROJECT_SOURCE_DIR}/${room})
    if(NOT IS_DIRECTORY ${source})
      message(FATAL_ERROR "no room ${room} (no folder ${source})")
    endif()
    get_filename_component(parent ${view}/${room} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(GLOB entries LIST_DIRECTORIES true ${source}/*)
    set(subfolders "")
    foreach(entry IN LISTS entries)
      if(IS_DIRECTORY ${entry})
        list(APPEND subfolders ${entry})
      endif()
    endforeach()
    if(subfolders)
      file(GLOB files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${source}/*.h)
      file(MAKE_DIRECTORY ${view}/${room})
      foreach(file IN LISTS files)
        get_filename_component(name ${file} NAME)
        file(CREATE_LINK ${file} ${view}/${room}/${name} SYMBOLIC)
      endforeach()
    else()
      file(CREATE_LINK ${source} ${view}/${room} SYMBOLIC)
    endif()
  endforeach()
endfunction()
