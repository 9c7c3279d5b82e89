// The module deployed the way a host installs it: Corvane.so and the string library side by side
// in a directory of their own, loaded by absolute path from elsewhere. The module must find the
// string library beside itself, not in the build tree.
//
// This program links neither the string library nor anything that needs it, so the string
// library that ends up loaded is the one the module found.
#include "kova_entry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Records the command texts and answers every one with null.
class silent_host : public kova_client_callback {
public:
    char* callback(void* data, int code) override {
        if (code == 0 && data != nullptr) {
            sent.emplace_back(static_cast<const char*>(data));
        }
        return nullptr;
    }
    std::vector<std::string> sent;
};

TEST(CorvaneOrigin, FindsTheStringLibraryBesideItself) {
    ASSERT_EQ(dlopen(KOVA_STRING_SONAME, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the string library must not be loaded before the module";

    // A fresh folder of its own in the system's temporary folder.
    std::string pattern = (fs::temp_directory_path() / "corvane_origin_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path module = dir / fs::path(KOVA_COMPONENT_PATH).filename();
    std::error_code error;
    fs::copy_file(KOVA_COMPONENT_PATH, module, error);
    ASSERT_FALSE(error) << error.message();
    fs::copy_file(KOVA_STRING_PATH, dir / KOVA_STRING_SONAME, error);
    ASSERT_FALSE(error) << error.message();

    const fs::path before = fs::current_path();
    ASSERT_EQ(chdir("/"), 0);
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();

    void* strings = dlopen(KOVA_STRING_SONAME, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(strings, nullptr);
    char origin[PATH_MAX] = {};
    ASSERT_EQ(dlinfo(strings, RTLD_DI_ORIGIN, origin), 0) << dlerror();
    EXPECT_EQ(fs::path(origin), dir);

    // The copy works.
    auto load =
        reinterpret_cast<load_kova_client_script_fn>(dlsym(handle, "load_kova_client_script"));
    ASSERT_NE(load, nullptr);
    silent_host host;
    kova_client_callback* component = load(&host, dir.c_str());
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(host.sent.size(), 5u);
    EXPECT_EQ(host.sent.back(), "PS '1' '" + dir.string() + "/p1.kova_ui'");
    char query[] = "_events";
    char* answer = component->callback(query, 3);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "notify=*");
    component->callback(answer, 5);
    delete component;
    EXPECT_EQ(host.sent.back(), "AS");

    dlclose(strings);
    dlclose(handle);
    fs::current_path(before);
    fs::remove_all(dir, error);
}

} // namespace
