# Every dependency comes from the system's packages (scripts/setup installs them).
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(Boost 1.81.0 EXACT REQUIRED CONFIG COMPONENTS headers)
find_package(nlohmann_json 3 REQUIRED)

if(NOT WIN32)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
endif()

# Asio and Beast are used header-only; Boost.URL's sources are compiled once into the core
# library (src/util/boost_url.cpp), which works the same for every target.
add_library(zarnek_boost INTERFACE)
target_link_libraries(zarnek_boost INTERFACE Boost::headers)
target_compile_definitions(zarnek_boost INTERFACE
  BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW BOOST_URL_NO_LIB)
