// Test entry: every test runs with HOME pointing at a private folder, so no
// test reads or writes the user's own settings.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/vandrel-test-home-XXXXXX";
    if (const char* home = mkdtemp(tmpl)) setenv("HOME", home, 1);
    unsetenv("XDG_CONFIG_HOME");  // the settings folder follows HOME in every test that does not set it
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
