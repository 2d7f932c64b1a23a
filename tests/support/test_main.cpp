// The main of every test executable: resources come from the build folder unless the run names
// others, and the whole process gets a throw-away app-data folder so no test touches the real home.

#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    const char* named = std::getenv("HUNTLOOM_RESOURCES");
    huntloom::test::ScopedEnv resources("HUNTLOOM_RESOURCES", named != nullptr ? named : HUNTLOOM_TEST_RESOURCES);
    huntloom::test::AppDataSandbox sandbox;
    return RUN_ALL_TESTS();
}
