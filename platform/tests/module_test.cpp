#include "platform/module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>

using namespace platform;
namespace fs = std::filesystem;

namespace {

using AddFunction = int(int, int);

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("LIBPATH");
        std::string pattern = (fs::temp_directory_path() / "module_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        unsetenv("LIBPATH");
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

TEST_F(ModuleTest, LoadsByModuleNameAndCallsAnEntry) {
    for (const char* name : {"PROFTESTMOD", "proftestmod", "PROFTESTMOD.DLL"}) {
        Module module;
        ASSERT_EQ(module.load(name), kOk) << name << ": " << module.lastError();
        EXPECT_TRUE(module.isLoaded());
        EXPECT_EQ(fs::path(module.path()).filename(), "libproftestmod.so");
        AddFunction* add = nullptr;
        ASSERT_EQ(module.entry("PROFADD", add), kOk);
        EXPECT_EQ(add(2, 40), 42);
        void* calls = nullptr;
        ASSERT_EQ(module.entry("PROFCALLS", calls), kOk);
        EXPECT_EQ(*static_cast<int*>(calls), 7);
    }
}

TEST_F(ModuleTest, MissingEntryIsItsOwnFailure) {
    Module module;
    ASSERT_EQ(module.load("PROFTESTMOD"), kOk);
    AddFunction* add = reinterpret_cast<AddFunction*>(1);
    EXPECT_EQ(module.entry("HLLAPI", add), kProcNotFound);
    EXPECT_EQ(add, nullptr);
    EXPECT_FALSE(module.lastError().empty());
    EXPECT_EQ(module.entry("", add), kProcNotFound);
    // Entry names are exact.
    EXPECT_EQ(module.entry("profadd", add), kProcNotFound);
    EXPECT_TRUE(module.isLoaded());
}

TEST_F(ModuleTest, LoadAndEntryInOneStepLeaveNothingLoadedOnFailure) {
    Module module;
    void* address = nullptr;
    EXPECT_EQ(LoadModuleEntry("PROFTESTMOD", "PROFADD", module, address), kOk);
    EXPECT_NE(address, nullptr);
    EXPECT_EQ(LoadModuleEntry("PROFTESTMOD", "HLLAPI", module, address), kProcNotFound);
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(LoadModuleEntry("NOSUCHMOD", "HLLAPI", module, address), kModuleNotFound);
    EXPECT_FALSE(module.isLoaded());
}

TEST_F(ModuleTest, UnknownModuleAndUnloadedHandle) {
    Module module;
    EXPECT_EQ(module.load("NOSUCHMOD"), kModuleNotFound);
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.path(), "");
    void* address = nullptr;
    EXPECT_EQ(module.entry("PROFADD", address), kInvalidHandle);
}

TEST_F(ModuleTest, FileThatIsNoLibraryIsBadFormat) {
    { std::ofstream(dir_ / "libbrokenmod.so") << "not a shared library\n"; }
    setenv("LIBPATH", dir_.c_str(), 1);
    Module module;
    EXPECT_EQ(module.load("BROKENMOD"), kBadExeFormat);
    EXPECT_FALSE(module.lastError().empty());
    EXPECT_FALSE(module.isLoaded());
}

TEST_F(ModuleTest, LibpathIsSearched) {
    Module probe;
    ASSERT_EQ(probe.load("PROFTESTMOD"), kOk);
    fs::copy_file(probe.path(), dir_ / "libprofcopymod.so");
    probe.free();

    Module module;
    EXPECT_EQ(module.load("PROFCOPYMOD"), kModuleNotFound);
    setenv("LIBPATH", dir_.c_str(), 1);
    ASSERT_EQ(module.load("PROFCOPYMOD"), kOk) << module.lastError();
    EXPECT_EQ(fs::path(module.path()), dir_ / "libprofcopymod.so");
}

TEST_F(ModuleTest, FreeingUnloadsAndMovingKeepsOneOwner) {
    std::string path;
    {
        Module module;
        ASSERT_EQ(module.load("PROFTESTMOD"), kOk);
        path = module.path();
        Module moved = std::move(module);
        EXPECT_FALSE(module.isLoaded());
        EXPECT_TRUE(moved.isLoaded());
        void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(still, nullptr);
        dlclose(still);
    }
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "module stayed loaded";
}

} // namespace
