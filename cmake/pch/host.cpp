// Only carries the precompiled headers of its target.
