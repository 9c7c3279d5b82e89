// operator new and delete of every module the stand-in toolchain links, over the module's malloc
// and free (module_heap.cpp), and std::nothrow, which libc++'s <new> declares and the C++
// runtime would define. Built without exceptions, operator new gives null when memory runs out.
typedef unsigned int size_t;

extern "C" {
__declspec(dllimport) void* __cdecl malloc(size_t size);
__declspec(dllimport) void __cdecl free(void* block);
}

namespace std {
struct nothrow_t {
    explicit nothrow_t() = default;
};
extern const nothrow_t nothrow;
const nothrow_t nothrow{};
} // namespace std

void* operator new(size_t size) {
    return malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size) {
    return malloc(size != 0 ? size : 1);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return malloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept {
    free(block);
}
void operator delete[](void* block) noexcept {
    free(block);
}
void operator delete(void* block, size_t) noexcept {
    free(block);
}
void operator delete[](void* block, size_t) noexcept {
    free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    free(block);
}
