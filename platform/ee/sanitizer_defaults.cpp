// Defaults of the address sanitizer's run time for the instrumented builds
// (ZUVO_SANITIZE): an allocation's and a release's stack are kept 8 calls
// deep instead of 30. The game allocates in every frame, and walking the
// deeper stacks was a fifth of a long run's time; 8 calls still place a
// report's allocation. ASAN_OPTIONS in the environment overrides them.
#ifdef ZUVO_SANITIZE
extern "C" const char *__asan_default_options() { return "malloc_context_size=8"; }
#endif
