// Linked into every test program. The dynamic loader serialises dlopen and dlclose with a
// lock of its own that ThreadSanitizer does not see, so the memory it allocates and frees
// under that lock on several threads (sessions loading and releasing client builds) shows
// as races. What the loader does through the intercepted calls is therefore not tracked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:ld-linux-x86-64.so.2\n";
}
#endif
