/*
 * Writes a utility set as one number: power with sewage prints 5.
 */
#include "app/city/kinds/utility_kinds.hpp"

#include <ostream>

namespace quarrow {

std::ostream& operator<<(std::ostream& out, UtilitySet set) { return out << set.bits(); }

}  // namespace quarrow
