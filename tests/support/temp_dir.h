#pragma once

#include "support/scoped_env.h"

#include <filesystem>

namespace huntloom::test {

// A fresh folder under the system's temporary folder, removed with everything in it at scope end.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points XDG_DATA_HOME at a temporary folder for the scope, so the app-data folder (and app.db)
// of the code under test lives there and nothing touches the real home.
class AppDataSandbox
{
public:
    AppDataSandbox();

    [[nodiscard]] const std::filesystem::path& root() const { return dir_.path(); }
    // Where the platform puts the app-data folder inside the sandbox.
    [[nodiscard]] std::filesystem::path appdata() const { return dir_.path() / "Huntloom"; }

private:
    TempDir dir_;
    ScopedEnv env_;
};

} // namespace huntloom::test
