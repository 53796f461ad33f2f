// Linked into every test program of a ThreadSanitizer build.
//
// The HTTP server the local community service runs on is a shared library
// built without ThreadSanitizer: the sanitizer sees the memory it allocates
// and compares, but not how its own threads hand that memory over (its
// function-local statics and atomics), and reports races that are not there.
// Calls from that library are left out; our code's calls into it are checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n";
}
