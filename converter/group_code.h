// quickGroupCode, for the loops that take the code of every group, lives in
// converter.h beside readGroup, which uses it too.
#pragma once

#include "converter.h"
