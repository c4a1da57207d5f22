// Boost.URL's sources, compiled once into the program (the same way for every target).
//
// Boost.URL 1.81 includes <iostream> in one of its sources without using it, and that header's
// static object sets up the standard streams and the C++ locale at every start, a good part of a
// millisecond before the page can be served. Its include guard, set here, keeps it out: should
// the library ever use std::cout and the like, this file stops compiling instead.
#define _GLIBCXX_IOSTREAM 1
#include <boost/url/src.hpp>
