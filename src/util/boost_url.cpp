// Boost.URL's sources, compiled once into the program (the same way for every target).
#include <boost/url/src.hpp>
