// Fixture of the layer check: what the bookkeeping model may include.
#include "q7ndbf/source/q7n-dbtable.h"

#include <QString>
