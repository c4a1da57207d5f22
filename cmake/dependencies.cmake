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
  # libcrypto's headers for the program, which loads the library itself; libssl for the tests'
  # HTTPS server. Both in one search (one package has them), which a re-run of CMake then finds
  # again without a word.
  find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
  find_package(CURL REQUIRED)
endif()

# Asio and Beast are used header-only; Boost.URL's sources are compiled once into the core
# library (src/util/boost_url.cpp), which works the same for every target. Beast's string_view
# converts to and from std::string_view by itself in C++17 and later: asking for the standard one
# with BOOST_BEAST_USE_STD_STRING_VIEW changes nothing in Boost 1.81 but a deprecation note in
# every file that includes Beast.
add_library(zarnek_boost INTERFACE)
target_link_libraries(zarnek_boost INTERFACE Boost::headers)
target_compile_definitions(zarnek_boost INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_URL_NO_LIB)
