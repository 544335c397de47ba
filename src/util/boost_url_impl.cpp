// Boost.URL compiled into the program from its headers, so both targets need only the headers.
#include <boost/url/src.hpp>
