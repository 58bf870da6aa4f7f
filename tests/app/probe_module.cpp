// A minimal module for the loader's tests: no Qt, nothing that would keep it
// loaded after it is unloaded. PROBE_VALUE tells builds apart.
extern "C" int probeValue() { return PROBE_VALUE; }
