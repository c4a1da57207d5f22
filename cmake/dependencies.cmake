# Every dependency comes from the system's packages (scripts/setup installs them).
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
if(WIN32)
  # The cross build takes the same header-only libraries from the build machine's packages.
  # Their CMake packages cannot be found from the target's root, and the machine's whole
  # /usr/include must never be searched (its C library headers would shadow the target's), so the
  # compiler gets a folder of its own that holds just these libraries.
  set(ZARNEK_TARGET_INCLUDE ${CMAKE_BINARY_DIR}/target-include)
  file(MAKE_DIRECTORY ${ZARNEK_TARGET_INCLUDE})
  foreach(library boost nlohmann)
    if(NOT EXISTS /usr/include/${library})
      message(FATAL_ERROR "/usr/include/${library} is missing: scripts/setup installs it")
    endif()
    file(CREATE_LINK /usr/include/${library} ${ZARNEK_TARGET_INCLUDE}/${library} SYMBOLIC)
  endforeach()
  # Imported targets, so that their headers count as system headers and their warnings stay off.
  add_library(Boost::headers INTERFACE IMPORTED)
  set_target_properties(Boost::headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${ZARNEK_TARGET_INCLUDE}
    INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${ZARNEK_TARGET_INCLUDE})
else()
  find_package(Boost 1.81.0 EXACT REQUIRED CONFIG COMPONENTS headers)
  find_package(nlohmann_json 3 REQUIRED)
endif()

if(NOT WIN32)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  find_package(CURL REQUIRED)
endif()

# Asio and Beast are used header-only; Boost.URL's sources are compiled once into the core
# library (src/util/boost_url.cpp), which works the same for every target.
add_library(zarnek_boost INTERFACE)
target_link_libraries(zarnek_boost INTERFACE Boost::headers)
target_compile_definitions(zarnek_boost INTERFACE
  BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW BOOST_URL_NO_LIB)
