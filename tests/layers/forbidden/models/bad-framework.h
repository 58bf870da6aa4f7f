// Fixture of the layer check: a framework header in the bookkeeping model.
#include "kvx/source/kvx-main.h"
