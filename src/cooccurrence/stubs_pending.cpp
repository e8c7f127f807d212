// Placeholders until each test is built; each is replaced by its own module.
#include "cooccurrence/analyses.h"

namespace tavaspir::cooccurrence {

}  // namespace tavaspir::cooccurrence
