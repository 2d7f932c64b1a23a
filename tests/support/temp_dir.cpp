/*
 * mkdtemp makes a unique folder, filling in the XXXXXX in place; the destructor removes it
 * recursively, ignoring errors.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace huntloom::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "huntloom-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("could not create a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// dir_ is declared before env_, so the folder exists when its path is read here.
AppDataSandbox::AppDataSandbox()
    : env_("XDG_DATA_HOME", dir_.path().string())
{}

} // namespace huntloom::test
