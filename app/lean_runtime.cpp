// The C++ runtime pieces the installer uses, without the exception
// machinery that the runtime's own versions bring along: the unwinder, the
// type information of the exception classes, the thread library the
// unwinder locks with, and a 40 KB demangler for the terminate handler.
// The installer throws and catches nothing; where the runtime would throw
// (memory exhausted, a string grown beyond its maximum size, an empty
// function called), the exception could only end the program through the
// terminate handler, which aborts. These versions abort at once. Code that
// comes to need another of the runtime's throwing helpers pulls in the
// runtime's own file of them, whose definitions clash with these: the link
// fails instead of the weight coming back unnoticed.
#include <cstdlib>
#include <new>
#include <string>

namespace {

void* Allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) std::abort();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace std {
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_bad_function_call() { std::abort(); }
}  // namespace std

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// The string members the installer calls, compiled here without exception
// handling rather than taken from the runtime's copy, which needs it.
template class std::__cxx11::basic_string<char>;
