// Fixture of the layer check: the shell calling the table engine directly.
#include "platform/engine/dbf_engine.h"
