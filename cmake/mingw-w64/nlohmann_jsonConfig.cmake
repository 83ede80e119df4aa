# nlohmann-json is header-only: the cross build uses the build machine's copy
# (Debian's nlohmann-json3-dev), but through a folder that holds nothing else,
# so that no other header of the build machine is ever found.
set(_quillimo_json_dir "${CMAKE_BINARY_DIR}/build-machine-headers")
if(NOT EXISTS "${_quillimo_json_dir}/nlohmann/json.hpp")
  if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "nlohmann-json headers not found in /usr/include (apt-get install nlohmann-json3-dev)")
  endif()
  file(MAKE_DIRECTORY "${_quillimo_json_dir}")
  file(CREATE_LINK /usr/include/nlohmann "${_quillimo_json_dir}/nlohmann" SYMBOLIC)
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_quillimo_json_dir}")
endif()
set(nlohmann_json_FOUND TRUE)
