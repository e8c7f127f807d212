// Placeholder until the driver is built.
#include "driver/main_program.h"

namespace tavaspir::driver {

int main_program(const Platform&) { return 0; }

}  // namespace tavaspir::driver
